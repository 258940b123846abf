#!/usr/bin/env bash
# `make run`: extract IMAGE, or a sample image written by veskar-mkimage.
set -euo pipefail
build=${1:-build}
image=${2:-}
if [[ -z "$image" ]]; then
  sample_dir="$build/sample"
  rm -rf "$sample_dir"
  mkdir -p "$sample_dir"
  "$build/tools/veskar-mkimage" --sample "$sample_dir/phone.smg"
  out="$sample_dir/extracted"
  "$build/src/cli/veskar" -o "$out" "$sample_dir/phone.smg"
else
  "$build/src/cli/veskar" "$image"
  out=$(dirname "$(realpath "$image")")
fi
echo
echo "Extracted tree below $out:"
if command -v tree >/dev/null; then
  tree -a --noreport "$out"
else
  (cd "$out" && find . -mindepth 1 | sort | sed -e 's|[^/]*/|  |g')
fi

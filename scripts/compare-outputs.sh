#!/usr/bin/env bash
# Extracts a fixed set of images with every option set, so that the output of
# two builds of `veskar` can be compared byte for byte: trees, logs and traces.
#
#   scripts/compare-outputs.sh VESKAR OUT [CORPUS]
#
# VESKAR: the veskar binary to run. OUT: the folder to write the results into
# (emptied first). CORPUS: where the images are kept (default
# build/compare-corpus); missing images are written with
# build/tools/veskar-mkimage (MKIMAGE overrides it), so that both builds read
# the same images. Compare two results with `diff -r OUT1 OUT2`.
#
# Each image is extracted into OUT/<image>/<options>/, with the trace in
# trace.jsonl beside it; the output folder in the trace reads "@OUT@", and the
# job's start time and elapsed seconds read "@TIME@" and 0.
set -euo pipefail

if [[ $# -lt 2 ]]; then
  echo "usage: $0 VESKAR OUT [CORPUS]" >&2
  exit 2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
veskar=$(realpath "$1")
out=$2
corpus=${3:-$root/build/compare-corpus}
mkimage=${MKIMAGE:-$root/build/tools/veskar-mkimage}

write_corpus() {
  mkdir -p "$corpus"
  local seed kind
  for seed in 1 2 3 4; do
    [[ -e $corpus/random-$seed.smg ]] && continue
    "$mkimage" --random-tree "$corpus/tree-$seed" --seed "$seed" --files 60 --folders 6 \
      --bytes 3MiB >/dev/null
    "$mkimage" --seed "$seed" --noise 2 "$corpus/tree-$seed" "$corpus/random-$seed.smg" \
      --manifest /dev/null
  done
  # The other block size and the tail marker.
  if [[ ! -e $corpus/small-blocks.smg ]]; then
    "$mkimage" --seed 5 --noise 1 --block-size 0x20000 --signature f0 --tail-marker \
      "$corpus/tree-1" "$corpus/small-blocks.smg" --manifest /dev/null
  fi
  for kind in header-names map-table shared-map shared-names folders versions mapped-versions \
    c-chunks; do
    [[ -e $corpus/adv-$kind.smg ]] && continue
    "$mkimage" --adversarial "$kind" --count 300 "$corpus/adv-$kind.smg" --manifest /dev/null
  done
  if [[ ! -e $corpus/sample.smg ]]; then "$mkimage" --sample "$corpus/sample.smg" >/dev/null; fi
  if [[ ! -e $corpus/dump.hs ]]; then
    "$mkimage" --hs --random-tree "$corpus/hs-tree" --seed 2 --files 40 >/dev/null
    "$mkimage" --hs "$corpus/hs-tree" "$corpus/dump.hs" --manifest /dev/null
  fi
}

write_corpus
rm -rf "$out"
mkdir -p "$out"
out=$(realpath "$out")

declare -A option_sets=(
  [plain]=""
  [save-all]="--save-all"
  [verbose]="--verbose"
  [cp1252]="--codepage 1252"
)

for image in "$corpus"/*.smg "$corpus"/*.hs; do
  name=$(basename "$image")
  for set in "${!option_sets[@]}"; do
    dest=$out/$name/$set
    mkdir -p "$dest/tree"
    # shellcheck disable=SC2086
    "$veskar" -q ${option_sets[$set]} --trace "$dest/trace.jsonl" -o "$dest/tree" "$image" \
      >"$dest/stdout" 2>"$dest/stderr" || echo "exit $?" >"$dest/status"
    sed -i "s|$out|@OUT@|g" "$dest/trace.jsonl" "$dest/stderr"
    sed -i -E 's|"started": "[^"]*"|"started": "@TIME@"|; s|"elapsed": [0-9.e+-]+|"elapsed": 0|' \
      "$dest/trace.jsonl"
  done
done
echo "compare-outputs: $(find "$out" -type f | wc -l) files in $out"

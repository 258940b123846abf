#!/usr/bin/env bash
# Installs the Debian packages that building and testing need; does nothing
# when they are all present.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang clang-format make
  libgtest-dev libgmock-dev libbenchmark-dev libclang-rt-14-dev
  libcli11-dev libutf8proc-dev libssl-dev nlohmann-json3-dev libxml2-dev qt6-base-dev libgl-dev fonts-dejavu-core
  xvfb xauth time libxml2-utils
  dpkg-dev file groff-base desktop-file-utils shared-mime-info
)

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  if [[ "$status" != "install ok installed" ]]; then
    missing+=("$package")
  fi
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then
  sudo_cmd=(sudo)
fi
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends \
  -o DPkg::Lock::Timeout=300 "${missing[@]}"

#!/usr/bin/env bash
# Writes a picture of each window of veskar-gui into docs/screenshots/
# (main.png, mode.png, about.png), made from the program's own windows.
#   scripts/screenshots.sh          offscreen platform, no display needed
#   scripts/screenshots.sh --xvfb   in a virtual X server (xvfb-run)
# BUILD names the build folder (default: build); it is configured when absent.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BUILD:-build}
[[ "$build" = /* ]] || build="$root/$build"
out="$root/docs/screenshots"
mode=${1:-offscreen}

if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build" --target veskar-gui-screenshots
tool="$build/src/gui/veskar-gui-screenshots"
mkdir -p "$out"

# The same look wherever the script runs: Qt's own style, no desktop theme.
export QT_STYLE_OVERRIDE=Fusion
export QT_QPA_PLATFORMTHEME=
case "$mode" in
  offscreen)
    QT_QPA_PLATFORM=offscreen "$tool" "$out"
    ;;
  --xvfb)
    xvfb-run --auto-servernum --server-args="-screen 0 1024x768x24" \
      env QT_QPA_PLATFORM=xcb "$tool" "$out"
    ;;
  *)
    echo "usage: $0 [--xvfb]" >&2
    exit 2
    ;;
esac
echo "Wrote $out/main.png, mode.png and about.png"

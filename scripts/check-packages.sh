#!/usr/bin/env bash
# What a user installs works, from a build made by `make package`:
# - `cmake --install` into a staging folder gives the programs, manual pages
#   that render, the desktop entry, the icon and the MIME type of images;
# - the Debian packages name the Qt runtime for the window, install with
#   apt-get, the installed veskar extracts a sample image, and they are
#   removed again.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-release}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "check-packages: $*" >&2
  exit 1
}

stage=$work/stage
DESTDIR=$stage cmake --install "$build" --prefix /usr >/dev/null
share=$stage/usr/share
for file in bin/veskar bin/veskar-mkimage bin/veskar-gui \
  share/man/man1/veskar.1 share/man/man1/veskar-mkimage.1 share/man/man1/veskar-gui.1 \
  share/applications/veskar-gui.desktop share/icons/hicolor/scalable/apps/veskar.svg \
  share/icons/hicolor/48x48/apps/veskar.png share/mime/packages/veskar.xml; do
  [[ -e "$stage/usr/$file" ]] || fail "cmake --install gives no $file"
done
for page in "$share"/man/man1/*.1; do
  bash tests/man/check_page.sh "$page"
done
desktop-file-validate "$share/applications/veskar-gui.desktop"
XDG_DATA_DIRS=$share update-mime-database "$share/mime"
grep -qx 'application/x-veskar-image:\*\.smg' "$share/mime/globs" ||
  fail "the MIME database does not give *.smg its type"

packages=("$build"/packages/*.deb)
((${#packages[@]} == 2)) || fail "expected the packages veskar and veskar-gui in $build/packages"
for package in "${packages[@]}"; do
  echo "== $(basename "$package")"
  dpkg-deb -f "$package" Package Version Section Maintainer Depends
done
gui_depends=$(dpkg-deb -f "$build"/packages/veskar-gui_*.deb Depends)
cli_depends=$(dpkg-deb -f "$build"/packages/veskar_*.deb Depends)
[[ "$gui_depends" == *libqt6widgets6* ]] || fail "veskar-gui does not depend on the Qt runtime"
[[ "$cli_depends" != *qt* ]] || fail "veskar depends on Qt"
contents=$(for package in "${packages[@]}"; do dpkg-deb -c "$package"; done)
for page in veskar veskar-mkimage veskar-gui; do
  [[ "$contents" == *"/man1/$page.1"* ]] || fail "no package holds $page.1"
done

sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then
  sudo_cmd=(sudo)
fi
for package in veskar veskar-gui; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" != "install ok installed" ]] || fail "$package is installed already; not touching it"
done
remove() {
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get remove -y -qq veskar-gui veskar >/dev/null
}
trap 'remove; rm -rf "$work"' EXIT
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq \
  -o DPkg::Lock::Timeout=300 "$(realpath "$build"/packages/veskar_*.deb)" \
  "$(realpath "$build"/packages/veskar-gui_*.deb)" >/dev/null
/usr/bin/veskar --version
/usr/bin/veskar-mkimage --sample "$work/phone.smg" --manifest "$work/expected.txt"
/usr/bin/veskar -q -o "$work/out" "$work/phone.smg"
while IFS=$'\t' read -r path size sha; do
  [[ -f "$work/out/$path" ]] || fail "the installed veskar did not write $path"
  [[ "$(sha256sum <"$work/out/$path" | cut -d' ' -f1)" == "$sha" ]] ||
    fail "the installed veskar wrote $path wrongly"
done <"$work/expected.txt"
echo "installed veskar extracted the $(wc -l <"$work/expected.txt") files of the sample image"

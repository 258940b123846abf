#!/usr/bin/env bash
# Checks a manual page: it renders without a warning, and every long option
# that PROGRAM --help prints is described in it.
# Usage: check_page.sh PAGE [PROGRAM]
set -euo pipefail
page=$1
program=${2:-}
status=0

if command -v man >/dev/null; then
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
elif command -v groff >/dev/null; then
  warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
else
  echo "neither man nor groff is installed: $page not rendered"
  exit 77
fi
if [[ -n "$warnings" ]]; then
  echo "$page does not render cleanly:"
  echo "$warnings"
  status=1
fi

if [[ -n "$program" ]]; then
  # The page writes "-" as "\-" and changes fonts with \fB, \fI, \fR.
  text=$(sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g' "$page")
  options=$("$program" --help | grep -oE -- '--[a-z0-9][a-z0-9-]*' | sort -u)
  for option in $options; do
    if ! grep -qE -- "(^|[^a-z0-9-])${option}([^a-z0-9-]|\$)" <<<"$text"; then
      echo "$page: $option of '$(basename "$program") --help' is not described"
      status=1
    fi
  done
fi
exit $status

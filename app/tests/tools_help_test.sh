#!/usr/bin/env bash
# Every program of the tree that takes a file or a folder answers --help with
# its usage and exit status 0, and takes no other argument that starts with
# "-" for a path: it creates nothing for it and exits 2. `corvane --help`
# answers without a display.
# Usage: tools_help_test.sh PROGRAM...
set -uo pipefail
failures=0
work=$(mktemp -d "${TMPDIR:-/tmp}/corvane-help.XXXXXX")
trap 'rm -rf "$work"' EXIT
for program in "$@"; do
  name=$(basename "$program")
  for arg in --help -h; do
    out=$(cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY "$program" "$arg" 2>"$work/.err")
    code=$?
    if [ "$code" != 0 ]; then
      echo "FAILED: $name $arg exited $code: $(cat "$work/.err")"; failures=$((failures + 1))
    elif ! grep -q '^usage: ' <<<"$out"; then
      echo "FAILED: $name $arg printed no usage: $out"; failures=$((failures + 1))
    fi
  done
  (cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY "$program" --no-such-option >/dev/null 2>"$work/.err")
  code=$?
  if [ "$code" != 2 ]; then
    echo "FAILED: $name --no-such-option exited $code, not 2"; failures=$((failures + 1))
  elif ! grep -q 'usage: ' "$work/.err"; then
    echo "FAILED: $name --no-such-option printed no usage"; failures=$((failures + 1))
  fi
  left=$(cd "$work" && ls -A | grep -v '^\.err$')
  if [ -n "$left" ]; then
    echo "FAILED: $name made $left"; failures=$((failures + 1))
    (cd "$work" && ls -A | grep -v '^\.err$' | xargs -r -d '\n' rm -rf --)
  fi
done
if [ "$failures" != 0 ]; then exit 1; fi
echo "every program answered --help"

#!/usr/bin/env bash
# Every program of the tree that has a main of our own answers --help and -h
# with its usage and exit status 0, and takes no other argument that starts
# with "-" for a path: it exits 2 with its usage, and creates and removes
# nothing for it. Each program runs twice: in an empty folder, and in one that
# already holds folders named like the options (each with a file), which must
# come through untouched. `corvane --help` answers without a display.
# Usage: tools_help_test.sh PROGRAM...
set -uo pipefail
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
[ "$#" -gt 0 ] || fail "no program to check"
work=$(mktemp -d "${TMPDIR:-/tmp}/corvane-help.XXXXXX")
err=$(mktemp "${TMPDIR:-/tmp}/corvane-help-err.XXXXXX")
trap 'rm -rf "$work" "$err"' EXIT
options=(--help -h --no-such-option)

# What the folder holds, files with their contents' checksums, so that a
# program that removes or rewrites anything shows.
listing() { (cd "$work" && find . -mindepth 1 -printf '%p\n' | sort && find . -type f -exec sha256sum {} + | sort); }

run_all() {
  local program=$1 name=$2 code out arg
  for arg in --help -h; do
    out=$(cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY "$program" "$arg" 2>"$err")
    code=$?
    if [ "$code" != 0 ]; then
      fail "$name $arg exited $code: $(cat "$err")"
    elif ! grep -q '^usage: ' <<<"$out"; then
      fail "$name $arg printed no usage: $out"
    fi
  done
  (cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY "$program" --no-such-option >/dev/null 2>"$err")
  code=$?
  if [ "$code" != 2 ]; then
    fail "$name --no-such-option exited $code, not 2"
  elif ! grep -q 'usage: ' "$err"; then
    fail "$name --no-such-option printed no usage"
  fi
}

for program in "$@"; do
  name=$(basename "$program")
  # A program the list names that was not built is a failure, never a skip.
  if [ ! -x "$program" ] || [ -d "$program" ]; then
    fail "$name is not a program: $program"
    continue
  fi

  # In an empty folder: nothing may be created.
  run_all "$program" "$name"
  left=$(cd "$work" && ls -A)
  if [ -n "$left" ]; then
    fail "$name made $left"
    find "$work" -mindepth 1 -delete
  fi

  # Beside folders named like its options: nothing may be removed or changed.
  for arg in "${options[@]}"; do
    mkdir -p "$work/$arg" && echo "the user's own" >"$work/$arg/keep.txt"
  done
  before=$(listing)
  run_all "$program" "$name"
  after=$(listing)
  if [ "$before" != "$after" ]; then
    fail "$name changed the folder: $(diff <(echo "$before") <(echo "$after") | grep '^[<>]' | head -5 | tr '\n' ' ')"
  fi
  find "$work" -mindepth 1 -delete
done
if [ "$failures" != 0 ]; then exit 1; fi
echo "every program answered --help ($# programs)"

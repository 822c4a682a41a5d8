#!/usr/bin/env bash
# Runs the window smoke test under a virtual X server; exit status 77 (a
# skip) when no X server can run here.
set -uo pipefail
smoke=$1
out=$2
if ! command -v xvfb-run >/dev/null || ! command -v xauth >/dev/null; then
  echo "SKIPPED: xvfb-run is not installed, so no X server can run here"
  exit 77
fi
if ! xvfb-run -a -s "-screen 0 1280x800x24" true >/dev/null 2>&1; then
  echo "SKIPPED: the virtual X server does not start on this machine"
  exit 77
fi
# CI runs as root in a container, where WebKit's own sandbox cannot set up its
# namespaces; the page is our own embedded one.
if [ "$(id -u)" = 0 ]; then export WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1; fi
export LIBGL_ALWAYS_SOFTWARE=1
export NO_AT_BRIDGE=1
exec xvfb-run -a -s "-screen 0 1280x800x24" "$smoke" "$out"

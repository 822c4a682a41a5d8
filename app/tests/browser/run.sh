#!/usr/bin/env bash
# Runs the browser test of the bridge; exit status 77 (a skip) when Node,
# playwright-core or Debian's Chromium is missing (scripts/setup installs
# them).
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if ! command -v node >/dev/null; then echo "SKIPPED: node is not installed"; exit 77; fi
if [ ! -x /usr/bin/chromium ]; then echo "SKIPPED: /usr/bin/chromium is not installed (scripts/setup)"; exit 77; fi
if [ ! -d "$here/node_modules/playwright-core" ]; then
  echo "SKIPPED: playwright-core is not installed in $here (scripts/setup runs npm ci)"
  exit 77
fi
exec node "$here/bridge.test.mjs" "$@"

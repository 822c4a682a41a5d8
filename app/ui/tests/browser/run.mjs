// Runs the browser tests: `node tests/browser/run.mjs BRIDGE FIXTURE ARTIFACTS`.
// Exits 77 (a skip for CTest) when Debian's Chromium is not installed.
import { spawnSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const [bridge, fixture, artifacts] = process.argv.slice(2);
if (!bridge || !fixture || !artifacts) {
  console.error('usage: node tests/browser/run.mjs BRIDGE FIXTURE ARTIFACTS');
  process.exit(2);
}
const chromium = process.env.CORVANE_CHROMIUM || '/usr/bin/chromium';
if (!existsSync(chromium)) {
  console.log(`SKIPPED: ${chromium} is not installed (scripts/setup installs it)`);
  process.exit(77);
}
const here = dirname(fileURLToPath(import.meta.url));
const result = spawnSync(
  process.execPath,
  ['--test', '--test-concurrency=1', '--test-reporter=spec', join(here, 'e2e.test.mjs')],
  {
    stdio: 'inherit',
    env: { ...process.env, CORVANE_TEST_BRIDGE: bridge, CORVANE_UI_FIXTURE: fixture, CORVANE_UI_ARTIFACTS: artifacts },
  },
);
process.exit(result.status ?? 1);

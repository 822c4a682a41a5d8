// Measures the conversation list with thousands of conversations, in Debian's
// headless Chromium against the real back end: a row click, a search
// keystroke and "Select all shown", each timed from the action to the next
// painted frame. A benchmark, run by hand, not by CTest:
//
//   node tests/bench/list.bench.mjs BRIDGE FIXTURE [CONVERSATIONS]
//
// BRIDGE and FIXTURE are the build's corvane_test_bridge and
// corvane_ui_fixture_home; CONVERSATIONS (default 5000) are added to the
// fixture's own three. The target for each action is 50 ms on an 8-core
// machine; the report marks the ones over it.
import { join } from 'node:path';

const [bridge, fixture, count = '5000'] = process.argv.slice(2);
if (!bridge || !fixture) {
  console.error('usage: node tests/bench/list.bench.mjs BRIDGE FIXTURE [CONVERSATIONS]');
  process.exit(2);
}
process.env.CORVANE_TEST_BRIDGE = bridge;
process.env.CORVANE_UI_FIXTURE = fixture;
const { Session, makeRoot, writeMessages } = await import('../browser/harness.mjs');

const TARGET_MS = 50;
const RUNS = 15;
const more = Number(count);

const root = makeRoot();
await writeMessages(join(root, 'home', 'Library', 'Messages'), null, { more });
const s = await Session.open(root);
try {
  const page = s.page;
  await s.goto();
  await page.locator('.check-row input[type=checkbox]').check();
  await page.getByRole('button', { name: 'Continue' }).click();
  await page.getByRole('listbox', { name: 'Conversations' }).waitFor({ timeout: 120000 });

  // Runs one action in the page and times it to the frame after it painted.
  const timed = (action, arg) =>
    page.evaluate(
      async ([name, value]) => {
        const actions = {
          click: (k) => document.querySelectorAll('.list [role=option]')[k % 8].click(),
          type: (text) => {
            const input = document.querySelector('input[type=search]');
            input.value = text;
            input.dispatchEvent(new Event('input', { bubbles: true }));
          },
          selectAll: () => document.querySelector('.select-all button').click(),
        };
        const start = performance.now();
        actions[name](value);
        await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
        return performance.now() - start;
      },
      [action, arg],
    );
  const settle = () => page.waitForTimeout(100);

  const results = { 'row click': [], 'search keystroke': [], 'Select all shown': [] };
  for (let run = 0; run < RUNS; run++) {
    results['row click'].push(await timed('click', run));
    await settle();
  }
  const query = '5550001';
  for (let run = 0; run < RUNS; run++) {
    // Type the query a key at a time, then clear it (the whole list again).
    for (let i = 1; i <= query.length; i++) results['search keystroke'].push(await timed('type', query.slice(0, i)));
    results['search keystroke'].push(await timed('type', ''));
    await settle();
  }
  for (let run = 0; run < RUNS; run++) {
    // Untick one row (not timed) so that the button can be used again.
    await page.evaluate(() => document.querySelector('.list [role=option] .check input').click());
    await settle();
    results['Select all shown'].push(await timed('selectAll'));
    await settle();
  }
  const rows = await page.locator('.list [role=option]').first().getAttribute('aria-setsize');

  console.log(`${rows} conversations, ${RUNS} runs each; target ${TARGET_MS} ms`);
  let over = 0;
  for (const [name, times] of Object.entries(results)) {
    const sorted = [...times].sort((a, b) => a - b);
    const median = sorted[Math.floor(sorted.length / 2)];
    const worst = sorted[sorted.length - 1];
    const verdict = worst <= TARGET_MS ? 'ok' : 'OVER';
    if (worst > TARGET_MS) over++;
    console.log(`${name.padEnd(18)} median ${median.toFixed(1).padStart(6)} ms   worst ${worst.toFixed(1).padStart(6)} ms   ${verdict}`);
  }
  process.exitCode = over > 0 ? 1 : 0;
} finally {
  await s.close();
}

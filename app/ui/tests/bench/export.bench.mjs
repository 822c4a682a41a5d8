// Measures one real export of a long conversation, as a user makes it: in
// Debian's headless Chromium against the real back end, a home whose Messages
// folder holds one conversation of the transcript benchmark's messages, read,
// chosen and exported with its PDF through the page. A benchmark, run by
// hand, not by CTest:
//
//   node tests/bench/export.bench.mjs BRIDGE FIXTURE [MESSAGES]
//
// BRIDGE and FIXTURE are the build's corvane_test_bridge and
// corvane_ui_fixture_home; MESSAGES defaults to 10000. It prints the
// transcript's pages (from export-report.json), the export's wall time (from
// the click on Export… to the done screen), the bridge's peak resident
// memory after reading and at the end (VmHWM, read before it exits), and the
// export's progress events: how many were "pdf" ones and the longest gap
// between two in a row, which the window shows as a screen that does not
// move.
import { readFileSync, readdirSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';

const [bridge, fixture, count = '10000'] = process.argv.slice(2);
if (!bridge || !fixture || !(Number(count) > 0)) {
  console.error('usage: node tests/bench/export.bench.mjs BRIDGE FIXTURE [MESSAGES]');
  process.exit(2);
}
process.env.CORVANE_TEST_BRIDGE = bridge;
process.env.CORVANE_UI_FIXTURE = fixture;
const { Session, makeRoot, writeMessages } = await import('../browser/harness.mjs');

const TIMEOUT_MS = 4 * 3600 * 1000;
const mib = (kib) => `${(kib / 1024).toFixed(0)} MB`;

// A field of /proc/PID/status in kB.
function status(pid, field) {
  const match = new RegExp(`^${field}:\\s+(\\d+) kB`, 'm').exec(readFileSync(`/proc/${pid}/status`, 'utf8'));
  return match ? Number(match[1]) : NaN;
}

function find(dir, name) {
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    const path = join(dir, entry.name);
    if (entry.isFile() && entry.name === name) return path;
    if (entry.isDirectory()) {
      const found = find(path, name);
      if (found) return found;
    }
  }
  return null;
}

// The bridge's event stream, as the page reads it: each event with the time
// it arrived.
async function listen(origin, token, events) {
  const response = await fetch(`${origin}/events`, { headers: { 'X-Corvane-Token': token } });
  const reader = response.body.getReader();
  const decoder = new TextDecoder();
  let buffer = '';
  (async () => {
    for (;;) {
      const { value, done } = await reader.read().catch(() => ({ done: true }));
      if (done) return;
      buffer += decoder.decode(value, { stream: true });
      let end;
      while ((end = buffer.indexOf('\n\n')) >= 0) {
        const frame = buffer.slice(0, end);
        buffer = buffer.slice(end + 2);
        if (frame.startsWith('data: ')) events.push({ at: performance.now(), ...JSON.parse(frame.slice(6)) });
      }
    }
  })();
  return () => reader.cancel().catch(() => {});
}

const messages = Number(count);
const root = makeRoot();
const madeAt = performance.now();
await writeMessages(join(root, 'home', 'Library', 'Messages'), null, { conversation: messages });
const madeMs = performance.now() - madeAt;
mkdirSync(join(root, 'out'));
const s = await Session.open(root);
try {
  const page = s.page;
  const pid = s.bridge.child.pid;
  const events = [];
  const stopListening = await listen(s.bridge.origin, s.bridge.token, events);

  await s.goto();
  const readAt = performance.now();
  await page.locator('.check-row input[type=checkbox]').check();
  await page.getByRole('button', { name: 'Continue' }).click();
  await page.getByRole('listbox', { name: 'Conversations' }).waitFor({ timeout: TIMEOUT_MS });
  const readMs = performance.now() - readAt;
  const afterRead = status(pid, 'VmHWM');

  const row = page.locator('.row').first();
  if ((await row.getAttribute('aria-checked')) !== 'true') await row.locator('input').click();
  const chosen = await page.locator('.bar-count').textContent();
  if (chosen !== '1 conversation selected') throw new Error(`the conversation was not chosen: ${chosen}`);

  // Resident memory sampled through the export as well, for its shape.
  let sampledPeak = 0;
  const sampler = setInterval(() => {
    sampledPeak = Math.max(sampledPeak, status(pid, 'VmRSS'));
  }, 100);

  s.picks.push(join(root, 'out'));
  const start = performance.now();
  await page.getByRole('button', { name: 'Export…' }).click();
  const failed = page.getByRole('dialog', { name: 'The export didn’t finish.' });
  const outcome = await Promise.race([
    page.getByRole('heading', { name: 'Exported.' }).waitFor({ timeout: TIMEOUT_MS }).then(() => 'done'),
    failed.waitFor({ timeout: TIMEOUT_MS }).then(async () => `the export failed: ${await failed.textContent()}`),
  ]);
  const wallMs = performance.now() - start;
  clearInterval(sampler);
  const peak = status(pid, 'VmHWM');
  stopListening();
  if (outcome !== 'done') throw new Error(outcome);

  const report = JSON.parse(readFileSync(find(join(root, 'out'), 'export-report.json'), 'utf8'));
  const progress = events.filter((e) => e.event === 'export-progress');
  let gap = 0;
  let gapAt = '';
  for (let i = 1; i < progress.length; i++) {
    const d = progress[i].at - progress[i - 1].at;
    if (d > gap) {
      gap = d;
      gapAt = `${progress[i - 1].payload.phase} → ${progress[i].payload.phase}`;
    }
  }
  const pdfEvents = progress.filter((e) => e.payload.phase === 'pdf').length;

  console.log(`${messages} messages in one conversation (written in ${(madeMs / 1000).toFixed(1)} s, read in ${(readMs / 1000).toFixed(1)} s)`);
  console.log(
    `pages ${report.pdf.pages}, messages exported ${report.counts.pdf.messages_exported}, ` +
      `reactions exported ${report.counts.pdf.reactions_exported}, warnings ${report.warnings.length}`,
  );
  for (const warning of report.warnings.slice(0, 3)) console.log(`  warning: ${JSON.stringify(warning)}`);
  console.log(`export wall ${(wallMs / 1000).toFixed(2)} s`);
  console.log(`bridge peak RSS ${mib(peak)} (VmHWM; after reading ${mib(afterRead)}; sampled VmRSS peak ${mib(sampledPeak)})`);
  console.log(`progress events ${progress.length} (${pdfEvents} "pdf"), longest gap ${(gap / 1000).toFixed(2)} s (${gapAt})`);
} finally {
  await s.close();
}

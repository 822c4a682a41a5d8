// A page in Debian's headless Chromium calling the real back end through the
// loopback bridge, on the made-up Messages folder of `corvane_demo_home`.
// Usage: node bridge.test.mjs BRIDGE_PROGRAM DEMO_HOME_PROGRAM OUT_DIR
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, mkdirSync, rmSync } from 'node:fs';
import { request } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import assert from 'node:assert/strict';
import { chromium } from 'playwright-core';

const [bridgeProgram, demoHomeProgram, outDir] = process.argv.slice(2);
mkdirSync(outDir, { recursive: true });
const root = mkdtempSync(join(tmpdir(), 'corvane-browser-'));
const home = join(root, 'home');
execFileSync(demoHomeProgram, [home]);

// The bridge reads HOME and the XDG folders of its environment.
const bridge = spawn(bridgeProgram, [], {
  env: { ...process.env, HOME: home, XDG_DATA_HOME: join(root, 'data'), XDG_STATE_HOME: join(root, 'state') },
  stdio: ['pipe', 'pipe', 'inherit'],
});
const { origin, token } = await new Promise((resolve, reject) => {
  bridge.on('exit', (code) => reject(new Error(`the bridge ended early (${code})`)));
  createInterface({ input: bridge.stdout }).on('line', (line) => {
    const [tag, origin, token] = line.split(' ');
    if (tag === 'CORVANE_BRIDGE') resolve({ origin, token });
  });
});

function get(path, headers) {
  return new Promise((resolve, reject) => {
    const req = request(`${origin}${path}`, { headers }, (res) => {
      res.resume();
      resolve(res.statusCode);
    });
    req.on('error', reject);
    req.end();
  });
}

let context;
let failed = false;
const check = async (name, body) => {
  try {
    await body();
    console.log(`ok: ${name}`);
  } catch (error) {
    failed = true;
    console.log(`FAILED: ${name}\n${error.stack ?? error}`);
  }
};

try {
  await check('the bridge refuses a request without the token or with a foreign host', async () => {
    assert.equal(await get('/', {}), 403);
    assert.equal(await get('/', { 'X-Corvane-Token': token, Host: 'corvane.example' }), 403);
    assert.equal(await get('/', { 'X-Corvane-Token': token }), 200);
  });

  context = await chromium.launchPersistentContext(join(root, 'profile'), {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
    extraHTTPHeaders: { 'X-Corvane-Token': token },
    viewport: { width: 980, height: 640 },
  });
  const page = context.pages()[0] ?? (await context.newPage());
  const violations = [];
  page.on('console', (message) => {
    if (message.type() === 'error') violations.push(message.text());
  });
  await page.goto(`${origin}/`);

  // The page speaks the bridge's own protocol here, so that the test holds
  // whichever front end is embedded.
  const call = (name, args = {}) =>
    page.evaluate(async ([name, args]) => {
      const response = await fetch(`/ipc/${encodeURIComponent(name)}`, { method: 'POST', body: JSON.stringify(args) });
      return response.json();
    }, [name, args]);

  await check('the page calls commands through the bridge', async () => {
    assert.deepEqual(await call('app_version'), { ok: true, value: '1.0.0' });
    assert.deepEqual(await call('get_onboarding_state'), { ok: true, value: 'none' });
    assert.deepEqual(await call('app_version '), { ok: false, error: 'command app_version  not found' });
    assert.deepEqual(await call('plugin:dialog|save'), { ok: false, error: 'Command plugin:dialog|save not allowed by ACL' });
    assert.deepEqual(await call('plugin:path|resolve_directory', { directory: 'home' }), { ok: true, value: home });
  });

  await check('an import sends its progress events through the stream', async () => {
    const { phases, summary } = await page.evaluate(async () => {
      const phases = [];
      const source = new EventSource('/events');
      await new Promise((resolve, reject) => {
        source.onopen = resolve;
        source.onerror = reject;
      });
      source.onmessage = (e) => {
        const message = JSON.parse(e.data);
        if (message.event === 'import-progress') phases.push(message.payload.phase);
      };
      const response = await fetch('/ipc/import_messages', { method: 'POST', body: '{}' });
      const summary = (await response.json()).value;
      await new Promise((r) => setTimeout(r, 100));
      source.close();
      return { phases, summary };
    });
    assert.deepEqual(phases, ['snapshot', 'read', 'index']);
    assert.equal(summary.totals.messages, 9);
    assert.equal(summary.conversations.length, 3);
  });

  await check('the policy refuses an inline script', async () => {
    const ran = await page.evaluate(async () => {
      window.inlineRan = false;
      const script = document.createElement('script');
      script.textContent = 'window.inlineRan = true;';
      document.head.append(script);
      await new Promise((r) => setTimeout(r, 50));
      return window.inlineRan;
    });
    assert.equal(ran, false);
    assert.ok(violations.some((v) => v.includes('Content Security Policy')), violations.join('\n'));
  });

  await page.screenshot({ path: join(outDir, 'bridge.png') });
} finally {
  await context?.close();
  bridge.stdin.end();
  await new Promise((resolve) => (bridge.exitCode !== null ? resolve() : bridge.on('exit', resolve)));
  rmSync(root, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);

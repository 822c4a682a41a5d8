// Drives the real back end through the loopback test bridge in Debian's
// headless Chromium: each session gets a temporary HOME (and XDG folders), its
// own bridge process and a fresh browser profile.
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { chromium } from 'playwright-core';

export const bridgeBinary = process.env.CORVANE_TEST_BRIDGE;
export const fixtureBinary = process.env.CORVANE_UI_FIXTURE;
export const artifacts = process.env.CORVANE_UI_ARTIFACTS || join(tmpdir(), 'corvane-ui-artifacts');
const chromiumPath = process.env.CORVANE_CHROMIUM || '/usr/bin/chromium';

const CHROMIUM_FLAGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

export function run(command, args) {
  return new Promise((resolve, reject) => {
    const child = spawn(command, args, { stdio: ['ignore', 'inherit', 'inherit'] });
    child.on('error', reject);
    child.on('exit', (code) => (code === 0 ? resolve() : reject(new Error(`${command} exited with ${code}`))));
  });
}

// A temporary folder tree: root/home is HOME; root/bin holds a fake
// for the system's opener (`xdg-open`), which only writes each path it is
// asked to open as a line of root/opened.log.
export function makeRoot() {
  const root = mkdtempSync(join(tmpdir(), 'corvane-ui-'));
  mkdirSync(join(root, 'home'));
  mkdirSync(join(root, 'bin'));
  writeFileSync(join(root, 'bin', 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$1" >> '${join(root, 'opened.log')}'\n`, {
    mode: 0o755,
  });
  return root;
}

// Waits until a file holds at least one whole line (a fake program writes
// it). The shell creates the file before the line is in it, so existing is
// not enough: a read in between sees it empty.
export async function waitForFile(path, timeout) {
  const end = Date.now() + timeout;
  while (!(existsSync(path) && readFileSync(path, 'utf8').includes('\n'))) {
    if (Date.now() > end) throw new Error(`${path} was not written`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

// `more`: that many further one-to-one conversations (a long list).
// `conversation`: instead of the fixture, only one conversation of that many
// chat-like messages (a long transcript).
export async function writeMessages(messagesDir, contactsDir, { more = 0, conversation = 0 } = {}) {
  if (conversation > 0) return run(fixtureBinary, ['--conversation', String(conversation), messagesDir]);
  const args = more > 0 ? ['--more', String(more), messagesDir] : [messagesDir];
  await run(fixtureBinary, contactsDir ? [...args, contactsDir] : args);
}

function startBridge(root) {
  const env = {
    ...process.env,
    HOME: join(root, 'home'),
    XDG_DATA_HOME: join(root, 'xdg-data'),
    XDG_STATE_HOME: join(root, 'xdg-state'),
    XDG_CONFIG_HOME: join(root, 'xdg-config'),
    XDG_CACHE_HOME: join(root, 'xdg-cache'),
    PATH: `${join(root, 'bin')}:${process.env.PATH}`,
  };
  const child = spawn(bridgeBinary, [], { env, stdio: ['pipe', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    const lines = createInterface({ input: child.stdout });
    const timer = setTimeout(() => reject(new Error('the bridge did not start')), 20000);
    child.on('error', reject);
    child.on('exit', (code) => reject(new Error(`the bridge exited with ${code}`)));
    lines.on('line', (line) => {
      const match = /^CORVANE_BRIDGE (\S+) (\S+)$/.exec(line);
      if (!match) return;
      clearTimeout(timer);
      resolve({ child, origin: match[1], token: match[2] });
    });
  });
}

async function stopBridge(child) {
  if (child.exitCode !== null) return;
  const exited = new Promise((resolve) => child.once('exit', resolve));
  child.stdin.end();
  const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
  await exited;
  clearTimeout(timer);
}

// Folder-picker answers are queued by the test: a path, null for a cancel,
// or an Error for a failing picker.
export class Session {
  static async open(root, { colorScheme = 'light', reducedMotion = 'no-preference' } = {}) {
    const session = new Session();
    session.root = root;
    session.openedLog = join(root, 'opened.log');
    session.bridge = await startBridge(root);
    session.context = await chromium.launchPersistentContext(join(root, 'profile'), {
      executablePath: chromiumPath,
      headless: true,
      args: CHROMIUM_FLAGS,
      colorScheme,
      reducedMotion,
      viewport: { width: 980, height: 640 },
    });
    await session.context.addCookies([{ name: 'corvane-token', value: session.bridge.token, url: session.bridge.origin }]);
    session.page = session.context.pages()[0] ?? (await session.context.newPage());
    session.picks = [];
    session.calls = [];
    session.hooks = new Map();
    await session.page.route(
      (url) => url.pathname.startsWith('/ipc/'),
      async (route) => {
        const command = decodeURIComponent(new URL(route.request().url()).pathname.slice('/ipc/'.length));
        session.calls.push({ command, args: JSON.parse(route.request().postData() || '{}') });
        const hook = session.hooks.get(command);
        if (hook) return hook(route);
        if (command === 'plugin:dialog|open') {
          const pick = session.picks.length > 0 ? session.picks.shift() : null;
          const body = pick instanceof Error ? { ok: false, error: pick.message } : { ok: true, value: pick };
          return route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify(body) });
        }
        return route.continue();
      },
    );
    return session;
  }

  // Answers every call of `command` from the page with `value` (or fails it
  // with `error`) instead of the back end.
  answer(command, { value, error } = {}) {
    const body = error === undefined ? { ok: true, value } : { ok: false, error };
    this.hooks.set(command, (route) =>
      route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify(body) }),
    );
  }

  // Calls a command of the back end directly, as the page's bridge does.
  async invoke(command, args = {}) {
    const response = await fetch(`${this.bridge.origin}/ipc/${encodeURIComponent(command)}`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-Corvane-Token': this.bridge.token },
      body: JSON.stringify(args),
    });
    const answer = JSON.parse(await response.text());
    if (!answer.ok) throw new Error(String(answer.error));
    return answer.value;
  }

  async goto() {
    await this.page.goto(`${this.bridge.origin}/`);
  }

  // One screenshot per theme, whatever the page's own choice.
  async shot(name) {
    mkdirSync(artifacts, { recursive: true });
    const page = this.page;
    const before = await page.evaluate(() => document.documentElement.getAttribute('data-theme'));
    for (const theme of ['light', 'dark']) {
      await page.evaluate((t) => document.documentElement.setAttribute('data-theme', t), theme);
      await page.screenshot({ path: join(artifacts, `${name}-${theme}.png`), animations: 'disabled' });
    }
    await page.evaluate((t) => {
      if (t === null) document.documentElement.removeAttribute('data-theme');
      else document.documentElement.setAttribute('data-theme', t);
    }, before);
  }

  async close() {
    await this.context?.close().catch(() => {});
    await stopBridge(this.bridge.child);
    rmSync(this.root, { recursive: true, force: true });
  }
}

// Whether this build's back end can import messages (the message workflows
// may not be part of it yet).
export async function workflowsAvailable() {
  const root = makeRoot();
  await writeMessages(join(root, 'home', 'Library', 'Messages'));
  const bridge = await startBridge(root);
  try {
    const response = await fetch(`${bridge.origin}/ipc/import_messages`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-Corvane-Token': bridge.token },
      body: '{}',
    });
    const answer = JSON.parse(await response.text());
    return answer.ok === true;
  } finally {
    await stopBridge(bridge.child);
    rmSync(root, { recursive: true, force: true });
  }
}

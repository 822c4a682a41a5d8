// The whole workflow in headless Chromium against the real back end: the
// onboarding with and without access, reading with progress, browsing,
// searching and choosing with the keyboard, the preview of every message
// kind, dates and a zone, the export with its progress and result, the
// problem sheets, a list of 5,003 conversations, where the focus goes as the
// screens change, the theme and the page's policy. Each screen is saved as a
// screenshot in both themes.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, renameSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { Session, makeRoot, waitForFile, workflowsAvailable, writeMessages } from './harness.mjs';

const T = 15000;
let workflows = false;

before(async () => {
  workflows = await workflowsAvailable();
  if (!workflows) console.log('SKIPPED parts: this back end cannot import messages yet');
});

// Records every text a `.phase` line shows, from before the page's scripts run.
const recordPhases = () => {
  window.__phases = [];
  new MutationObserver(() => {
    for (const element of document.querySelectorAll('.phase')) {
      const text = element.textContent;
      if (text && window.__phases[window.__phases.length - 1] !== text) window.__phases.push(text);
    }
  }).observe(document, { subtree: true, childList: true, characterData: true });
};

// What holds the focus, in words: the element's role or tag and its text.
const focused = (page) =>
  page.evaluate(() => {
    const element = document.activeElement;
    const kind = element.getAttribute('role') ?? element.tagName.toLowerCase();
    const text = element.getAttribute('aria-label') ?? element.querySelector('.row-name')?.textContent ?? element.textContent;
    return `${kind}: ${text.trim()}`;
  });
const focusBecomes = async (page, expected) => {
  await page
    .waitForFunction(
      (want) => {
        const element = document.activeElement;
        const kind = element.getAttribute('role') ?? element.tagName.toLowerCase();
        const text = element.getAttribute('aria-label') ?? element.querySelector('.row-name')?.textContent ?? element.textContent;
        return `${kind}: ${text.trim()}` === want;
      },
      expected,
      { timeout: T },
    )
    .catch(() => {});
  assert.equal(await focused(page), expected);
};

async function tickAndContinue(page) {
  await page.locator('.check-row input[type=checkbox]').check();
  await page.getByRole('button', { name: 'Continue' }).click();
}

describe('onboarding', () => {
  it('without access: the picker, the folder notes, the other routes, then reading', async (t) => {
    const root = makeRoot();
    mkdirSync(join(root, 'empty'));
    const messages = join(root, 'elsewhere', 'Messages');
    await writeMessages(messages);
    const s = await Session.open(root);
    try {
      const page = s.page;
      await page.addInitScript(recordPhases);
      await s.goto();
      await page.getByRole('heading', { name: 'Where are your messages?' }).waitFor({ timeout: T });
      await s.shot('source');

      const next = page.getByRole('button', { name: 'Continue' });
      assert.equal(await next.isDisabled(), true);
      await page.locator('body').press('Enter');
      assert.equal(await page.getByRole('heading', { name: 'Where are your messages?' }).count(), 1);

      await page.getByRole('button', { name: 'What this app can and can’t do' }).click();
      const sheet = page.getByRole('dialog');
      await sheet.waitFor();
      assert.equal(await page.evaluate(() => document.activeElement.textContent), 'OK');
      await s.shot('source-sheet');
      await page.keyboard.press('Escape');
      await sheet.waitFor({ state: 'detached' });
      await focusBecomes(page, 'button: What this app can and can’t do');

      // No readable chat.db where the app looks: Continue opens the picker.
      s.picks.push(join(root, 'empty'));
      await tickAndContinue(page);
      await page.getByText('No messages were found in that folder.').waitFor({ timeout: T });
      const pick = s.calls.find((call) => call.command === 'plugin:dialog|open');
      assert.equal(pick.args.options.directory, true);
      assert.equal(pick.args.options.multiple, false);
      assert.equal(pick.args.options.title, 'Click Open to let Corvane read your Messages');
      assert.match(pick.args.options.defaultPath, /Library\/Messages$/);
      await focusBecomes(page, 'h1: Let Corvane read your Messages');
      await s.shot('access');

      // The switch route stores the onboarding state and waits for the grant.
      await page.getByLabel('Turn on the switch in System Settings').check();
      await page.getByRole('button', { name: 'Continue' }).click();
      await page.getByText('Waiting for the switch…').waitFor({ timeout: T });
      assert.equal(await s.invoke('get_onboarding_state'), 'awaiting-access');
      await focusBecomes(page, 'h1: Let Corvane read your Messages');
      await s.shot('switch');
      await page.getByRole('button', { name: 'Back' }).click();
      await page.getByRole('heading', { name: 'Let Corvane read your Messages' }).waitFor();

      // The copy route: a cancelled picker changes nothing.
      await page.getByRole('button', { name: 'Copy Messages to the Desktop instead' }).click();
      await page.getByRole('heading', { name: 'Copy Messages to the Desktop first' }).waitFor();
      await focusBecomes(page, 'h1: Copy Messages to the Desktop first');
      s.picks.push(null);
      await page.getByRole('button', { name: 'Choose folder' }).click();
      await page.waitForFunction(() => !document.querySelector('[data-primary]').disabled);
      assert.equal(await page.locator('.denied').count(), 0);
      s.picks.push(join(root, 'empty'));
      await page.getByRole('button', { name: 'Choose folder' }).click();
      await page.getByText('macOS didn’t allow that. Try the switch instead.').waitFor({ timeout: T });
      await s.shot('copy');
      await page.getByRole('button', { name: 'Back' }).click();

      if (!workflows) return t.skip('import_messages is not part of this back end yet');
      await page.getByLabel('Choose the Messages folder').check();
      s.picks.push(messages);
      await page.getByRole('button', { name: 'Continue' }).click();
      await page.getByRole('listbox', { name: 'Conversations' }).waitFor({ timeout: T });
      assert.equal(await s.invoke('get_onboarding_state'), 'none');
      const phases = await page.evaluate(() => window.__phases);
      assert.equal(phases[0], 'Making a safe copy…');
    } finally {
      await s.close();
    }
  });

  it('the switch screen notices the grant, then reads or shows the import problem', async () => {
    const root = makeRoot();
    const s = await Session.open(root);
    try {
      const page = s.page;
      await s.goto();
      s.picks.push(null); // the folder window is cancelled
      await tickAndContinue(page);
      await page.getByRole('heading', { name: 'Let Corvane read your Messages' }).waitFor({ timeout: T });
      await page.getByLabel('Turn on the switch in System Settings').check();
      await page.getByRole('button', { name: 'Continue' }).click();
      await page.getByText('Waiting for the switch…').waitFor({ timeout: T });
      // Access appears while the window keeps the focus: the periodic probe sees it.
      // The folder is written aside and moved in whole, so no probe sees it half made.
      await writeMessages(join(root, 'staging', 'Messages'));
      mkdirSync(join(root, 'home', 'Library'), { recursive: true });
      renameSync(join(root, 'staging', 'Messages'), join(root, 'home', 'Library', 'Messages'));
      await page.getByText('All set', { exact: true }).waitFor({ timeout: T });
      if (workflows) {
        await page.getByRole('listbox', { name: 'Conversations' }).waitFor({ timeout: T });
      } else {
        // Reading fails while access stays readable: the source screen with the problem.
        const problem = page.getByRole('dialog', { name: 'Corvane couldn’t finish reading your messages.' });
        await problem.waitFor({ timeout: T });
        assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Try Again');
        await page.getByRole('heading', { name: 'Where are your messages?' }).waitFor();
        await s.shot('import-problem');
        await page.getByRole('button', { name: 'Try Again' }).click();
        await problem.waitFor({ timeout: T });
      }
      assert.equal(await s.invoke('get_onboarding_state'), 'none');
    } finally {
      await s.close();
    }
  });

  it('with access: straight to reading, with its progress screen', async (t) => {
    if (!workflows) return t.skip('import_messages is not part of this back end yet');
    const root = makeRoot();
    await writeMessages(join(root, 'home', 'Library', 'Messages'));
    const s = await Session.open(root);
    try {
      const page = s.page;
      let release;
      const held = new Promise((resolve) => (release = resolve));
      s.hooks.set('import_messages', async (route) => {
        await held;
        await route.continue();
      });
      await s.goto();
      await tickAndContinue(page);
      await page.getByRole('heading', { name: 'Reading your messages' }).waitFor({ timeout: T });
      assert.equal(await page.locator('.phase').textContent(), 'Making a safe copy…');
      assert.equal(await page.locator('.progress-sweep').count(), 1);
      await focusBecomes(page, 'h1: Reading your messages');
      await s.shot('importing');
      release();
      await page.getByRole('listbox', { name: 'Conversations' }).waitFor({ timeout: T });
      assert.equal(s.calls.filter((call) => call.command === 'plugin:dialog|open').length, 0);
    } finally {
      await s.close();
    }
  });
});

describe('conversations, preview and export', () => {
  let s;
  let root;
  before(async () => {
    if (!workflows) return;
    root = makeRoot();
    const home = join(root, 'home');
    await writeMessages(join(home, 'Library', 'Messages'), join(home, 'Library', 'Application Support', 'AddressBook'));
    mkdirSync(join(root, 'out'));
    s = await Session.open(root);
    await s.goto();
    await tickAndContinue(s.page);
    await s.page.getByRole('listbox', { name: 'Conversations' }).waitFor({ timeout: T });
  });
  after(async () => {
    await s?.close();
  });

  const rowNames = () => s.page.locator('.row .row-name').allTextContents();

  it('searches and chooses conversations with the keyboard', async (t) => {
    if (!workflows) return t.skip('the message workflows are not part of this back end yet');
    const page = s.page;
    await s.shot('conversations');
    const all = await rowNames();
    assert.equal(all.length, 3);

    const search = page.getByRole('searchbox', { name: 'Search' });
    await search.fill('(415) 555');
    assert.deepEqual(await rowNames(), ['+14155550199']);
    await search.press('Escape');
    assert.deepEqual(await rowNames(), all);

    await search.fill('book');
    await search.press('ArrowDown');
    const focused = () => page.evaluate(() => document.activeElement.querySelector('.row-name')?.textContent);
    assert.equal(await focused(), 'Book club');
    assert.equal(await page.locator('.row[aria-selected=true] .row-name').textContent(), 'Book club');
    await page.keyboard.press('Space');
    assert.equal(await page.locator('.bar-count').textContent(), '1 conversation selected');
    assert.equal(await page.locator('.row[aria-checked=true]').count(), 1);

    await search.fill('');
    await page.locator('.row[tabindex="0"]').focus();
    await page.keyboard.press('End');
    assert.equal(await focused(), all[all.length - 1]);
    await page.keyboard.press('Home');
    assert.equal(await focused(), all[0]);
    await page.keyboard.press('ArrowUp'); // stays on the first row
    assert.equal(await focused(), all[0]);
    await page.keyboard.press('ArrowDown');
    assert.equal(await focused(), all[1]);
    assert.equal(await page.locator('.row[aria-selected=true] .row-name').textContent(), all[1]);
  });

  it('applies names from Contacts', async (t) => {
    if (!workflows) return t.skip('the message workflows are not part of this back end yet');
    const page = s.page;
    await page.getByRole('button', { name: 'Show names from Contacts' }).click();
    await page.locator('.row-name', { hasText: 'Ada Lovelace' }).waitFor({ timeout: T });
  });

  it('previews every kind of message in the chosen zone', async (t) => {
    if (!workflows) return t.skip('the message workflows are not part of this back end yet');
    const page = s.page;
    await page.locator('.row', { hasText: 'Ada Lovelace' }).click();
    const rows = await s.invoke('list_conversations');
    const ada = rows.find((row) => row.name === 'Ada Lovelace');
    const messages = await s.invoke('preview_conversation', { id: ada.id, limit: 60 });
    await page.getByRole('heading', { name: 'Ada Lovelace', level: 2 }).waitFor();
    await page.locator('.transcript .msg').first().waitFor({ timeout: T });
    await s.shot('preview');

    const transcript = page.locator('.transcript');
    const zone = await page.locator('.zone-select').inputValue();
    const dayTexts = await transcript.locator('.day').allTextContents();
    // Expected texts come from the page's own Intl (its glyphs are the platform's).
    const expectedDays = await page.evaluate(
      ([times, z]) =>
        [...new Set(times.map((time) => new Intl.DateTimeFormat('en-US', { weekday: 'long', month: 'long', day: 'numeric', year: 'numeric', timeZone: z }).format(new Date(time))))],
      [messages.map((m) => m.time), zone],
    );
    assert.deepEqual(dayTexts, expectedDays);

    const shown = await transcript.locator('.msg').count();
    assert.equal(shown, messages.length);
    const text = await transcript.innerText();
    for (const m of messages) {
      if (m.kind === 'text' && m.text) assert.ok(text.includes(m.text.split('\n')[0]), `text ${m.text}`);
      if (m.kind === 'other' && m.otherLabel) assert.ok(text.includes(`[${m.otherLabel}]`), `other ${m.otherLabel}`);
      if (m.kind === 'event' && m.eventText) assert.ok(text.includes(m.eventText), `event ${m.eventText}`);
      if (m.replyQuote) assert.ok(text.includes(m.replyQuote), 'reply quote');
      for (const r of m.reactionInfo ?? []) assert.ok(text.includes(`${r.label} by ${r.by}`), 'reaction');
      if (m.unsent !== null && m.unsent !== undefined) assert.match(text, /Unsent/);
      if (m.edited) assert.match(text, /Edited /);
    }
    assert.ok(text.includes('[file: 38 bytes]'), 'present attachment with its size');
    assert.ok(text.includes('[photo: not on this Mac]'), 'missing attachment');
    assert.ok(messages.some((m) => m.kind === 'other'), 'the fixture has messages of kind other');
    const count = `${new Intl.NumberFormat('en-US').format(ada.messageCount)}\u00a0${ada.messageCount === 1 ? 'message' : 'messages'}`;
    assert.ok((await page.locator('.pane-head .meta').textContent()).includes(count), 'the count in the header');

    // Another zone changes every time at once.
    const before = await transcript.locator('.msg-time').first().textContent();
    await page.locator('.zone-select').selectOption('Asia/Kolkata');
    const afterZone = await transcript.locator('.msg-time').first().textContent();
    assert.notEqual(before, afterZone);
    const expected = await page.evaluate(
      (time) => new Intl.DateTimeFormat('en-US', { hour: 'numeric', minute: '2-digit', timeZone: 'Asia/Kolkata' }).format(new Date(time)),
      messages[0].time,
    );
    assert.equal(afterZone, expected);
  });

  it('exports a chosen range in a zone, with progress, and opens the result', async (t) => {
    if (!workflows) return t.skip('the message workflows are not part of this back end yet');
    const page = s.page;
    // Choose only Ada's conversation.
    for (const row of await page.locator('.row[aria-checked=true]').all()) await row.locator('input').click();
    await page.locator('.row', { hasText: 'Ada Lovelace' }).locator('input').click();
    assert.equal(await page.locator('.bar-count').textContent(), '1 conversation selected');

    const dates = page.locator('.field button').first();
    assert.equal(await dates.textContent(), 'Everything');
    await dates.click();
    const popover = page.getByRole('dialog', { name: 'Dates' });
    await popover.waitFor();
    await popover.getByLabel('Only these dates').check();
    const start = popover.getByLabel('Start');
    const end = popover.getByLabel('End');
    assert.equal(await start.inputValue(), '2024-03-04');
    assert.equal(await end.inputValue(), '2024-03-05');
    await s.shot('dates');
    await end.fill('2024-03-04');
    assert.equal(await dates.textContent(), 'Mar 4, 2024');
    await page.keyboard.press('Escape');
    await popover.waitFor({ state: 'detached' });
    assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-label')), 'Dates: Mar 4, 2024');
    await page.locator('.zone-select').selectOption('America/New_York');

    let release;
    const held = new Promise((resolve) => (release = resolve));
    s.hooks.set('export_messages', async (route) => {
      await held;
      await route.continue();
    });
    s.picks.push(join(root, 'out'));
    await page.evaluate(() => {
      window.__phases = [];
      new MutationObserver(() => {
        const element = document.querySelector('.phase');
        const text = element?.textContent;
        if (text && window.__phases[window.__phases.length - 1] !== text) window.__phases.push(text);
      }).observe(document, { subtree: true, childList: true, characterData: true });
    });
    await page.getByRole('button', { name: 'Export…' }).click();
    await page.getByRole('heading', { name: 'Making your export' }).waitFor({ timeout: T });
    assert.equal(await page.locator('.phase').textContent(), 'Writing the spreadsheet…');
    await s.shot('exporting');
    release();
    s.hooks.delete('export_messages');
    const failed = page.getByRole('dialog', { name: 'The export didn’t finish.' });
    const outcome = await Promise.race([
      page.getByRole('heading', { name: 'Exported.' }).waitFor({ timeout: 60000 }).then(() => 'done'),
      failed.waitFor({ timeout: 60000 }).then(async () => `the export failed: ${await failed.textContent()}`),
    ]);
    assert.equal(outcome, 'done');
    await s.shot('done');

    const exportCall = s.calls.find((call) => call.command === 'export_messages');
    assert.deepEqual(exportCall.args.request, {
      conversationIds: [(await s.invoke('list_conversations')).find((row) => row.name === 'Ada Lovelace').id],
      from: '2024-03-04',
      to: '2024-03-04',
      timezone: 'America/New_York',
      outputDir: join(root, 'out'),
      includeAttachments: true,
    });
    const phases = await page.evaluate(() => window.__phases);
    assert.equal(phases[0], 'Writing the spreadsheet…');

    assert.match(await page.locator('.saved').textContent(), /^Saved to .* › .*Corvane/);

    // Open Folder sends the export folder; a refusal shows where to look.
    let opened = null;
    s.hooks.set('open_folder', (route) => {
      opened = JSON.parse(route.request().postData()).path;
      return route.fulfill({ status: 200, contentType: 'application/json', body: '{"ok":false,"error":"no"}' });
    });
    await page.keyboard.press('Enter');
    const problem = page.getByRole('dialog', { name: 'Corvane couldn’t open the folder.' });
    await problem.waitFor({ timeout: T });
    assert.ok(existsSync(join(opened, 'messages.csv')), 'the export folder holds messages.csv');
    assert.ok(existsSync(join(opened, 'export-report.json')), 'the export folder holds its report');
    assert.match(await problem.textContent(), /Look for it in Finder: .* › .*\./);
    await s.shot('open-folder-problem');
    const calls = s.calls.length;
    await page.keyboard.press('Enter'); // the sheet's OK, not the screen's Open Folder
    await problem.waitFor({ state: 'detached' });
    assert.equal(s.calls.slice(calls).filter((call) => call.command === 'open_folder').length, 0);
    s.hooks.delete('open_folder');
    const report = JSON.parse(readFileSync(join(opened, 'export-report.json'), 'utf8'));
    assert.equal(report.pdf.written, true);
    assert.ok(report.pdf.pages >= 2, 'the cover and the conversation');
    assert.equal(readFileSync(join(opened, 'transcript.pdf')).subarray(0, 5).toString('latin1'), '%PDF-');
    const stats = await page.locator('.stat .t-stat').allTextContents();
    assert.deepEqual(stats.slice(0, 3), ['1', String(report.counts.pdf.messages_exported), String(report.counts.pdf.attachments_referenced)]);

    // The back end opens the folder with the system's opener (a fake
    // that writes down what it was asked to open); the done screen stays.
    await page.getByRole('button', { name: 'Open Folder' }).click();
    await waitForFile(s.openedLog, T);
    assert.deepEqual(readFileSync(s.openedLog, 'utf8').split('\n').filter(Boolean), [opened]);
    assert.equal(await page.getByRole('dialog').count(), 0);
    assert.equal(await page.getByRole('heading', { name: 'Exported.' }).count(), 1);

    await page.getByRole('button', { name: 'Export another' }).click();
    await page.getByRole('listbox', { name: 'Conversations' }).waitFor();
    assert.equal(await page.locator('.bar-count').textContent(), '1 conversation selected');
    assert.equal(await page.locator('.zone-select').inputValue(), 'America/New_York');
  });

  it('shows the problem sheet when the export fails', async (t) => {
    if (!workflows) return t.skip('the message workflows are not part of this back end yet');
    const page = s.page;
    // The back end never saves inside the Messages folder.
    s.picks.push(join(root, 'home', 'Library', 'Messages'));
    // The sheet has the focus as soon as it shows, in the same change of
    // the page, not only after a frame is painted: a busy window paints
    // late, and a key pressed before then would reach the screen under it.
    await page.evaluate(() => {
      window.__focusAtSheet = null;
      const watch = new MutationObserver(() => {
        if (!document.querySelector('[role="dialog"]')) return;
        window.__focusAtSheet = document.activeElement.textContent;
        watch.disconnect();
      });
      watch.observe(document.body, { childList: true, subtree: true });
    });
    await page.getByRole('button', { name: 'Export…' }).click();
    const problem = page.getByRole('dialog', { name: 'The export didn’t finish.' });
    await problem.waitFor({ timeout: 30000 });
    const focused = await page.evaluate(() => window.__focusAtSheet);
    assert.equal(focused, 'OK');
    assert.equal(await page.locator('main[inert]').count(), 1);
    await s.shot('export-problem');
    await page.keyboard.press('Escape');
    await problem.waitFor({ state: 'detached' });
    await page.getByRole('listbox', { name: 'Conversations' }).waitFor();

    // A cancelled picker is nothing; a failing one is no failed export: its
    // own sheet, no export called, and the screen as it was.
    s.picks.push(null);
    await page.getByRole('button', { name: 'Export…' }).click();
    await page.waitForTimeout(300);
    assert.equal(await page.getByRole('dialog').count(), 0);
    const exports = s.calls.filter((call) => call.command === 'export_messages').length;
    const selectedBefore = await page.locator('.bar-count').textContent();
    s.picks.push(new Error('the picker failed'));
    await page.getByRole('button', { name: 'Export…' }).click();
    const chooser = page.getByRole('dialog', { name: 'Corvane couldn’t show the folder window.' });
    await chooser.waitFor({ timeout: T });
    assert.equal(await page.getByRole('dialog', { name: 'The export didn’t finish.' }).count(), 0);
    assert.match(await chooser.textContent(), /No export was started\./);
    await page.getByRole('button', { name: 'OK' }).click();
    await chooser.waitFor({ state: 'detached' });
    await page.getByRole('listbox', { name: 'Conversations' }).waitFor();
    assert.equal(await page.locator('.bar-count').textContent(), selectedBefore);
    assert.equal(s.calls.filter((call) => call.command === 'export_messages').length, exports);
  });

  it('refreshes with Command-R and never reloads the page', async (t) => {
    if (!workflows) return t.skip('the message workflows are not part of this back end yet');
    const page = s.page;
    await page.evaluate(() => (window.__stillHere = true));
    await page.locator('body').press('Meta+r');
    await page.getByText('No new messages').waitFor({ timeout: T });
    assert.equal(await page.evaluate(() => window.__stillHere), true);
    await page.locator('body').press('Meta+Shift+R');
    assert.equal(await page.evaluate(() => window.__stillHere), true);
  });
});

describe('a long list', () => {
  // 5,000 conversations besides the fixture's three, newest first: the
  // fixture's own three (2022 to 2024) come last.
  const MORE = 5000;
  const TOTAL = MORE + 3;
  let s;
  before(async () => {
    if (!workflows) return;
    const root = makeRoot();
    await writeMessages(join(root, 'home', 'Library', 'Messages'), null, { more: MORE });
    s = await Session.open(root);
    await s.goto();
    await tickAndContinue(s.page);
    await s.page.getByRole('listbox', { name: 'Conversations' }).waitFor({ timeout: 60000 });
  });
  after(async () => {
    await s?.close();
  });

  const drawnRows = () => s.page.locator('.list [role=option]').count();
  const setSize = () => s.page.locator('.list [role=option]').first().getAttribute('aria-setsize');
  const focusedName = () => s.page.evaluate(() => document.activeElement.querySelector('.row-name')?.textContent);
  const previewedName = () => s.page.locator('.row[aria-selected=true] .row-name').textContent();

  it('draws only the rows in view and keeps the headings, keys, search and selection', async (t) => {
    if (!workflows) return t.skip('the message workflows are not part of this back end yet');
    const page = s.page;
    assert.equal(await setSize(), String(TOTAL));
    assert.ok((await drawnRows()) < 100, `only the rows in view are drawn, not ${await drawnRows()}`);
    await s.shot('long-list');

    // The headings stand in their order, whatever today is.
    const labels = await page.locator('.group-label').allTextContents();
    const canonical = ['This month', 'Earlier this year', 'Older'];
    assert.deepEqual(labels, canonical.filter((label) => labels.includes(label)));
    assert.equal(labels[0], 'This month');
    assert.equal(labels.at(-1), 'Older');
    // Where one group ends and the next begins, deep in the list: the rows
    // below the second heading are drawn. Early in a month or a year the
    // groups above it hold a row or none, and the list cannot scroll the
    // heading down from its top, so what is looked at is below the heading.
    await page.locator('.list').evaluate((list) => {
      const label = list.querySelectorAll('.group-label')[1];
      list.scrollTop += label.getBoundingClientRect().top - list.getBoundingClientRect().top - 120;
    });
    await page.waitForFunction(() => {
      const list = document.querySelector('.list');
      const label = list.querySelectorAll('.group-label')[1]?.getBoundingClientRect();
      const box = list.getBoundingClientRect();
      return label && document.elementFromPoint(box.left + box.width / 2, label.bottom + 8)?.closest('[role=option]');
    });
    await s.shot('long-list-headings');
    await page.locator('.list').evaluate((list) => (list.scrollTop = 0));

    // Keys move through the whole list, drawing rows as they go.
    await page.locator('.row[tabindex="0"]').focus();
    await page.keyboard.press('End');
    assert.equal(await focusedName(), '+14155550199');
    assert.equal(await previewedName(), '+14155550199');
    assert.equal(await page.locator('.row:focus').getAttribute('aria-posinset'), String(TOTAL));
    await page.keyboard.press('ArrowUp');
    assert.equal(await focusedName(), 'Book club');
    await page.keyboard.press('Home');
    assert.equal(await focusedName(), '+15550000000');
    await page.keyboard.press('ArrowDown');
    assert.equal(await focusedName(), '+15550000001');
    await page.keyboard.press('Space');
    assert.equal(await page.locator('.bar-count').textContent(), '1 conversation selected');
    assert.ok((await drawnRows()) < 100);

    // Scrolling far away keeps the focused row (and its focus) and draws the
    // rows now in view.
    await page.locator('.list').evaluate((list) => (list.scrollTop = 2500 * 32));
    await page.waitForFunction(() => [...document.querySelectorAll('.list [role=option]')].some((row) => row.getAttribute('aria-posinset') === '2501'));
    assert.equal(await focusedName(), '+15550000001');
    assert.ok((await drawnRows()) < 100);
    // Every point down the list's view falls on a row or a heading: no gap.
    const seen = await page.evaluate(() => {
      const list = document.querySelector('.list').getBoundingClientRect();
      const names = [];
      for (let y = list.top + 2; y < list.bottom - 14; y += 16) {
        const hit = document.elementFromPoint(list.left + list.width / 2, y);
        if (hit?.closest('.group-label')) continue;
        names.push(hit?.closest('[role=option]')?.querySelector('.row-name').textContent ?? 'a gap');
      }
      return names;
    });
    assert.ok(seen.length > 5);
    for (const name of seen) assert.match(name, /^\+15550002[45]\d\d$/);

    // Search by digits, select what is shown, and back to the whole list.
    const search = page.getByRole('searchbox', { name: 'Search' });
    await search.fill('555000499');
    assert.equal(await drawnRows(), 10);
    assert.equal(await setSize(), '10');
    await page.getByRole('button', { name: 'Select all shown' }).click();
    assert.equal(await page.locator('.bar-count').textContent(), '11 conversations selected');
    await search.press('ArrowDown');
    assert.equal(await focusedName(), '+15550004990');
    await search.fill('');
    assert.equal(await setSize(), String(TOTAL));
    await page.getByRole('button', { name: 'Select all shown' }).click();
    assert.equal(await page.locator('.bar-count').textContent(), `${TOTAL.toLocaleString('en-US')} conversations selected`);
    assert.equal(await page.getByRole('button', { name: 'Select all shown' }).isDisabled(), true);
    assert.equal(await page.locator('.row[aria-checked=false]').count(), 0);
  });
});

describe('focus follows the screen', () => {
  it('moves to each new screen and comes back from each sheet to a control that is there', async (t) => {
    if (!workflows) return t.skip('the message workflows are not part of this back end yet');
    const root = makeRoot();
    const home = join(root, 'home');
    await writeMessages(join(home, 'Library', 'Messages'), join(home, 'Library', 'Application Support', 'AddressBook'));
    mkdirSync(join(root, 'out'));
    const s = await Session.open(root);
    try {
      const page = s.page;
      await s.goto();
      await focusBecomes(page, 'h1: Where are your messages?');

      // A failed import: the sheet, then the source screen made anew, whose
      // Continue is off until the box is ticked, so its heading.
      s.answer('import_messages', { error: 'no' });
      await tickAndContinue(page);
      await page.getByRole('dialog', { name: 'Corvane couldn’t finish reading your messages.' }).waitFor({ timeout: T });
      await focusBecomes(page, 'button: Try Again');
      await page.keyboard.press('Escape');
      await focusBecomes(page, 'h1: Where are your messages?');

      s.hooks.delete('import_messages');
      await tickAndContinue(page);
      await page.getByRole('listbox', { name: 'Conversations' }).waitFor({ timeout: T });
      await focusBecomes(page, 'input: Search');

      // Names from Contacts, asked for from the keyboard: the list takes the
      // focus once the strip has emptied.
      await page.getByRole('button', { name: 'Show names from Contacts' }).focus();
      await page.keyboard.press('Enter');
      await page.locator('.row-name', { hasText: 'Ada Lovelace' }).waitFor({ timeout: T });
      await focusBecomes(page, 'option: Ada Lovelace');
      await page.keyboard.press('Space');

      // An export that fails after its progress screen: the sheet, then
      // Export… on the conversations screen made anew.
      let release;
      const held = new Promise((resolve) => (release = resolve));
      s.hooks.set('export_messages', async (route) => {
        await held;
        await route.fulfill({ status: 200, contentType: 'application/json', body: '{"ok":false,"error":"no"}' });
      });
      s.picks.push(join(root, 'out'));
      await page.getByRole('button', { name: 'Export…' }).click();
      await page.getByRole('heading', { name: 'Making your export' }).waitFor({ timeout: T });
      await focusBecomes(page, 'h1: Making your export');
      release();
      await page.getByRole('dialog', { name: 'The export didn’t finish.' }).waitFor({ timeout: T });
      await focusBecomes(page, 'button: OK');
      await page.keyboard.press('Escape');
      await focusBecomes(page, 'button: Export…');

      // A finished export: the done screen's heading; a failed Open Folder
      // sheet gives it back; Export another: the search field again.
      s.answer('export_messages', {
        value: {
          folder: join(root, 'out', 'Corvane', 'Ada Lovelace'),
          folderCrumbs: ['out', 'Corvane', 'Ada Lovelace'],
          conversations: 1,
          messages: 8,
          reactions: 1,
          groupEvents: 0,
          attachmentsReferenced: 2,
          attachmentsPresent: 1,
          attachmentsMissing: 1,
          pdfPages: 2,
          rangeLabel: 'Mar 2024',
          warnings: [],
        },
      });
      s.answer('open_folder', { error: 'no' });
      s.picks.push(join(root, 'out'));
      await page.getByRole('button', { name: 'Export…' }).click();
      await page.getByRole('heading', { name: 'Exported.' }).waitFor({ timeout: T });
      await focusBecomes(page, 'h1: Exported.');
      await page.keyboard.press('Enter');
      await page.getByRole('dialog', { name: 'Corvane couldn’t open the folder.' }).waitFor({ timeout: T });
      await focusBecomes(page, 'button: OK');
      await page.keyboard.press('Enter');
      await focusBecomes(page, 'h1: Exported.');
      await page.getByRole('button', { name: 'Export another' }).click();
      await page.getByRole('listbox', { name: 'Conversations' }).waitFor({ timeout: T });
      await focusBecomes(page, 'input: Search');
    } finally {
      await s.close();
    }
  });
});

describe('the frame', () => {
  it('follows a dark system until the user picks a theme, and fades only on a switch', async () => {
    const root = makeRoot();
    const s = await Session.open(root, { colorScheme: 'dark' });
    try {
      const page = s.page;
      await s.goto();
      await page.getByRole('heading', { name: 'Where are your messages?' }).waitFor({ timeout: T });
      const background = () => page.evaluate(() => getComputedStyle(document.body).backgroundColor);
      assert.equal(await page.evaluate(() => document.documentElement.hasAttribute('data-theme')), false);
      assert.equal(await background(), 'rgb(28, 28, 27)');
      assert.equal(await page.evaluate(() => document.documentElement.classList.contains('theme-changing')), false);
      await page.evaluate(() => {
        window.__fading = false;
        new MutationObserver(() => {
          if (document.documentElement.classList.contains('theme-changing')) window.__fading = true;
        }).observe(document.documentElement, { attributes: true, attributeFilter: ['class'] });
      });
      const toggle = page.getByRole('button', { name: 'Switch to light' });
      await toggle.click();
      assert.equal(await page.evaluate(() => document.documentElement.getAttribute('data-theme')), 'light');
      assert.equal(await page.evaluate(() => localStorage.getItem('cv-theme')), 'light');
      assert.equal(await page.evaluate(() => window.__fading), true);
      await page.waitForFunction(() => !document.documentElement.classList.contains('theme-changing'));
      assert.equal(await background(), 'rgb(250, 250, 249)');
      await page.getByRole('button', { name: 'Switch to dark' }).waitFor();
      await page.reload();
      await page.getByRole('heading', { name: 'Where are your messages?' }).waitFor({ timeout: T });
      assert.equal(await page.evaluate(() => document.documentElement.getAttribute('data-theme')), 'light');
    } finally {
      await s.close();
    }
  });

  it('refuses an inline script under the page policy', async () => {
    const root = makeRoot();
    const s = await Session.open(root);
    try {
      const page = s.page;
      await s.goto();
      await page.getByRole('heading', { name: 'Where are your messages?' }).waitFor({ timeout: T });
      const outcome = await page.evaluate(
        () =>
          new Promise((resolve) => {
            document.addEventListener('securitypolicyviolation', (event) => resolve(event.violatedDirective), { once: true });
            const script = document.createElement('script');
            script.textContent = 'window.__inlineRan = true;';
            document.body.append(script);
            setTimeout(() => resolve(window.__inlineRan ? 'ran' : 'no report'), 2000);
          }),
      );
      assert.match(outcome, /^script-src/);
      assert.equal(await page.evaluate(() => window.__inlineRan), undefined);
      // Inline style attributes stay allowed: the progress fill is sized by one.
      await page.evaluate(() => {
        const probe = document.createElement('div');
        probe.id = 'style-probe';
        probe.setAttribute('style', 'width: 7px');
        document.body.append(probe);
      });
      assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById('style-probe')).width), '7px');
    } finally {
      await s.close();
    }
  });
});

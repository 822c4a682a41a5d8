import { describe, expect, it } from 'vitest';
import { matchesSearch, refreshStatusLines, shownRows, showsAddressOnly, windowRanges } from '../../src/conversations.jsx';
import { attachmentLine, reactionLine } from '../../src/preview.jsx';

describe('search', () => {
  const alice = { name: 'Alice Park', detail: '+1 (415) 555-0199' };
  const bob = { name: '+1 415-555-0100', detail: '+1 415-555-0100' };
  const team = { name: 'Team 55', detail: 'Alice Park, Bob' };

  it.each([
    ['  ALICE  ', [alice, team]],
    ['415.555', [alice, bob]],
    ['(415) 555', [alice, bob]],
    ['55', [alice, bob, team]], // by text only: too few digits to match by digits
    ['5550100', [bob]],
    ['ab12', []],
    ['', [alice, bob, team]],
  ])('%j', (query, expected) => {
    expect([alice, bob, team].filter((row) => matchesSearch(row, query))).toEqual(expected);
  });

  it('sorts newest first with undated rows last, keeping the order of equal times', () => {
    const rows = [
      { id: 1, last: null },
      { id: 2, last: '2024-01-01T00:00:00Z' },
      { id: 3, last: '2025-01-01T00:00:00Z' },
      { id: 4, last: 'garbage' },
      { id: 5, last: '2024-01-01T00:00:00Z' },
    ];
    expect(shownRows(rows, '').map((row) => row.id)).toEqual([3, 2, 5, 1, 4]);
  });

  it('offers Contacts names only for rows shown under a bare address', () => {
    expect(showsAddressOnly(bob)).toBe(true);
    expect(showsAddressOnly(alice)).toBe(false);
    expect(showsAddressOnly({ name: ' ', detail: ' ' })).toBe(false);
  });
});

describe('the rows drawn for the part of the list in view', () => {
  // Labels: 24 px for the first group, 32 px for later ones; rows 32 px.
  it.each([
    ['the top of one long group', [5000], 0, 320, 0, [{ start: 0, end: 10 }]],
    ['deep inside it', [5000], 32000 + 24, 320, 0, [{ start: 1000, end: 1010 }]],
    ['widened at both edges', [5000], 32000 + 24, 320, 2, [{ start: 998, end: 1012 }]],
    ['the end, clamped', [5000], 5000 * 32 - 100, 320, 10, [{ start: 4986, end: 5000 }]],
    // 24 + 3 rows = 120: the second group's label ends at 152.
    ['across two groups', [3, 100], 100, 100, 0, [{ start: 2, end: 3 }, { start: 0, end: 2 }]],
    ['a group wholly out of view', [3, 100, 4], 0, 64, 0, [{ start: 0, end: 2 }, { start: 0, end: 0 }, { start: 0, end: 0 }]],
    ['no height yet', [10], 0, 0, 0, [{ start: 0, end: 0 }]],
  ])('%s', (_, sizes, top, height, overscan, expected) => {
    expect(windowRanges(sizes, top, height, overscan)).toEqual(expected);
  });
});

describe('status and preview lines', () => {
  it.each([
    [{ phase: 'idle' }, []],
    [{ phase: 'running' }, ['Refreshing…']],
    [{ phase: 'done', newMessages: 0 }, ['No new messages']],
    [{ phase: 'done', newMessages: 1 }, ['1 new message']],
    [{ phase: 'done', newMessages: 1204 }, ['1,204 new messages']],
    [{ phase: 'failed' }, ['Couldn’t reach your messages.', 'Try again in a moment.']],
  ])('refresh %o', (state, lines) => {
    expect(refreshStatusLines(state)).toEqual(lines);
  });

  it.each([
    [{ label: '', status: 'missing', bytes: 10 }, '[file: not on this Mac]'],
    [{ label: 'a.jpg', status: 'notDownloaded', bytes: null }, '[a.jpg: not downloaded]'],
    [{ label: 'a.jpg', status: 'present', bytes: 1500 }, '[a.jpg: 1.5 KB]'],
    [{ label: 'a.jpg', status: 'unknown', bytes: null }, '[a.jpg]'],
  ])('attachment %o', (attachment, line) => {
    expect(attachmentLine(attachment)).toBe(line);
  });

  it('words reactions against the message day', () => {
    const space = new Intl.DateTimeFormat('en-US', { hour: 'numeric', minute: '2-digit', timeZone: 'UTC' })
      .format(new Date(0))
      .at(-3);
    const year = new Date().getUTCFullYear();
    const sent = `${year}-03-04T15:00:00Z`;
    const same = { label: 'L', by: 'B', time: `${year}-03-04T15:07:00Z`, removed: false };
    const later = { label: 'L', by: 'B', time: `${year}-03-05T09:41:00Z`, removed: true };
    expect(reactionLine(same, sent, 'UTC')).toBe(`L by B at 3:07${space}PM`);
    expect(reactionLine(later, sent, 'UTC')).toBe(`Removed: L by B on Mar 5 at 9:41${space}AM`);
    expect(reactionLine({ ...same, time: '2020-01-02T10:00:00Z' }, sent, 'UTC')).toBe(`L by B on Jan 2, 2020 at 10:00${space}AM`);
    expect(reactionLine({ ...same, time: null }, sent, 'UTC')).toBe('L by B');
  });
});

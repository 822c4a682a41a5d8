import { describe, expect, it } from 'vitest';
import { dateBounds, datesLabel, exportRequest } from '../../src/exportbar.jsx';

const rows = [
  { id: 7, first: '2022-02-01T10:00:00Z', last: '2023-01-15T18:00:00Z' },
  { id: 3, first: '2021-06-02T12:00:00Z', last: '2021-09-01T12:00:00Z' },
  { id: 9, first: null, last: null },
];

describe('the export request', () => {
  const base = { rows, zone: 'Europe/Paris', outputDir: '/out' };

  it.each([
    ['everything sends no days', { mode: 'all', from: '2025-01-01', to: '2025-02-01' }, {}],
    ['a range sends both days', { mode: 'range', from: '2025-03-01', to: '2025-05-01' }, { from: '2025-03-01', to: '2025-05-01' }],
    ['reversed days are swapped', { mode: 'range', from: '2025-05-01', to: '2025-03-01' }, { from: '2025-03-01', to: '2025-05-01' }],
    ['a cleared start is an open start', { mode: 'range', from: '', to: '2025-03-01' }, { to: '2025-03-01' }],
    ['a cleared end is an open end', { mode: 'range', from: '2025-03-01', to: '' }, { from: '2025-03-01' }],
  ])('%s', (_, range, days) => {
    const request = exportRequest({ ...base, selected: new Set([7]), range });
    expect(request).toEqual({
      conversationIds: [7],
      ...days,
      timezone: 'Europe/Paris',
      outputDir: '/out',
      includeAttachments: true,
    });
  });

  it('sends ids in the order of the rows and drops ids no longer listed', () => {
    const selected = new Set([9, 42, 7, 3]); // ticked in another order, 42 gone
    const request = exportRequest({ ...base, selected, range: { mode: 'all', from: '', to: '' } });
    expect(request.conversationIds).toEqual([7, 3, 9]);
  });
});

describe('the Dates button', () => {
  it.each([
    [{ mode: 'all', from: '2021-06-02', to: '2023-01-15' }, 'Everything'],
    [{ mode: 'range', from: '2021-06-02', to: '2023-01-15' }, 'Jun 2, 2021 – Jan 15, 2023'],
    [{ mode: 'range', from: '2024-03-05', to: '2024-03-05' }, 'Mar 5, 2024'],
    [{ mode: 'range', from: '2024-03-05', to: '' }, 'From Mar 5, 2024'],
    [{ mode: 'range', from: '', to: '2024-03-05' }, 'Through Mar 5, 2024'],
    [{ mode: 'range', from: '2024-3-5', to: '' }, 'Everything'],
    [{ mode: 'range', from: '', to: '' }, 'Everything'],
  ])('%o reads %s', (range, text) => {
    expect(datesLabel(range)).toBe(text);
  });
});

describe('the date bounds', () => {
  it('spans the selected rows in the chosen zone', () => {
    expect(dateBounds(rows, new Set([3]), 'UTC')).toEqual({ min: '2021-06-02', max: '2021-09-01' });
    // 18:00 UTC on Jan 15 is already Jan 16 in Tokyo
    expect(dateBounds(rows, new Set([7, 3]), 'Asia/Tokyo')).toEqual({ min: '2021-06-02', max: '2023-01-16' });
  });

  it('uses every row while none is selected, and today when no row has a last message', () => {
    expect(dateBounds(rows, new Set(), 'UTC')).toEqual({ min: '2021-06-02', max: '2023-01-15' });
    const undated = dateBounds([rows[2]], new Set(), 'UTC');
    expect(undated.min).toBe('');
    expect(undated.max).toMatch(/^\d{4}-\d{2}-\d{2}$/);
  });
});

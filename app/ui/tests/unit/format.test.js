import { describe, expect, it } from 'vitest';
import {
  countNoun,
  dateFormatter,
  dayKey,
  formatBytes,
  formatCount,
  formatDateInput,
  formatLongDay,
  formatMonthRange,
  formatRelatedTime,
  formatShortDate,
  formatTime,
  isSameDay,
  isoDayInZone,
  recencyGroup,
  systemZone,
  zoneLabel,
  zoneOptions,
} from '../../src/format.js';

// en-US puts the platform's own space before AM and PM (a narrow no-break
// space in CLDR, which some engines turn back into a plain one); read it from
// the formatter instead of assuming either.
const AMPM_SPACE = new Intl.DateTimeFormat('en-US', { hour: 'numeric', minute: '2-digit', timeZone: 'UTC' })
  .format(new Date(0))
  .at(-3);
const t = (clock) => clock.replace(' ', AMPM_SPACE);

describe('times and days in the chosen zone', () => {
  it.each([
    // zone, instant, clock, unpadded day key, padded day
    ['America/Los_Angeles', '2025-03-04T20:05:00Z', '12:05 PM', '2025-3-4', '2025-03-04'],
    // half-hour offsets, ahead of and behind UTC
    ['Asia/Kolkata', '2025-03-04T20:05:00Z', '1:35 AM', '2025-3-5', '2025-03-05'],
    ['America/St_Johns', '2025-03-04T20:05:00Z', '4:35 PM', '2025-3-4', '2025-03-04'],
    // on either side of the date line the same moment is two calendar days
    ['Pacific/Auckland', '2025-03-04T20:05:00Z', '9:05 AM', '2025-3-5', '2025-03-05'],
    ['Pacific/Honolulu', '2025-03-04T20:05:00Z', '10:05 AM', '2025-3-4', '2025-03-04'],
    // the spring-forward night skips 2 AM; the fall-back night repeats 1 AM
    ['America/New_York', '2025-03-09T06:59:00Z', '1:59 AM', '2025-3-9', '2025-03-09'],
    ['America/New_York', '2025-03-09T07:00:00Z', '3:00 AM', '2025-3-9', '2025-03-09'],
    ['America/New_York', '2025-11-02T05:30:00Z', '1:30 AM', '2025-11-2', '2025-11-02'],
    ['America/New_York', '2025-11-02T06:30:00Z', '1:30 AM', '2025-11-2', '2025-11-02'],
    // midnight after a DST day moves with the new offset
    ['America/New_York', '2025-03-10T03:59:00Z', '11:59 PM', '2025-3-9', '2025-03-09'],
    ['America/New_York', '2025-03-10T04:00:00Z', '12:00 AM', '2025-3-10', '2025-03-10'],
    ['Europe/London', '2025-03-30T01:30:00Z', '2:30 AM', '2025-3-30', '2025-03-30'],
  ])('%s %s', (zone, value, clock, key, day) => {
    expect(formatTime(value, zone)).toBe(t(clock));
    expect(dayKey(value, zone)).toBe(key);
    expect(isoDayInZone(value, zone)).toBe(day);
  });

  it('shares one day across both 1:30 AMs of the fall-back night', () => {
    expect(isSameDay('2025-11-02T05:30:00Z', '2025-11-02T06:30:00Z', 'America/New_York')).toBe(true);
    expect(isSameDay('2025-03-04T20:05:00Z', '2025-03-04T09:00:00Z', 'Asia/Kolkata')).toBe(false);
    expect(isSameDay('2025-03-04T20:05:00Z', '2025-03-04T09:00:00Z', 'UTC')).toBe(true);
  });

  it('words long and short days in en-US', () => {
    expect(formatLongDay('2025-03-04T20:05:00Z', 'UTC')).toBe('Tuesday, March 4, 2025');
    expect(formatLongDay('2025-03-04T20:05:00Z', 'Pacific/Auckland')).toBe('Wednesday, March 5, 2025');
    const date = new Date('2025-03-04T20:05:00Z');
    expect(formatShortDate(date, 'UTC', true)).toBe('Mar 4, 2025');
    expect(formatShortDate(date, 'UTC', false)).toBe('Mar 4');
  });

  it.each([
    ['formatTime', () => formatTime(undefined, 'UTC'), ''],
    ['formatLongDay', () => formatLongDay('', 'UTC'), ''],
    ['dayKey', () => dayKey('not a date', 'UTC'), ''],
    ['isoDayInZone', () => isoDayInZone(null, 'UTC'), ''],
    ['recencyGroup', () => recencyGroup('', 'UTC'), 'older'],
    ['isSameDay, both missing', () => isSameDay(null, null, 'UTC'), false],
    ['isSameDay, first missing', () => isSameDay('', '2025-03-04T20:05:00Z', 'UTC'), false],
    ['formatMonthRange', () => formatMonthRange(null, 'junk', 'UTC'), ''],
    ['formatRelatedTime', () => formatRelatedTime('junk', '2025-03-04T20:05:00Z', 'UTC'), ''],
  ])('%s of no date is empty', (_, call, expected) => {
    expect(call()).toBe(expected);
  });
});

describe('groups, ranges and related times', () => {
  const now = new Date('2025-03-20T12:00:00Z');

  it.each([
    ['2025-03-01T00:00:00Z', 'UTC', 'month'],
    ['2025-03-31T23:00:00Z', 'UTC', 'month'], // later this month still counts
    ['2025-01-05T00:00:00Z', 'UTC', 'year'],
    ['2024-12-31T12:00:00Z', 'UTC', 'older'],
    // 2025-02-28 23:30 UTC is already March in Tokyo
    ['2025-02-28T23:30:00Z', 'Asia/Tokyo', 'month'],
    ['2025-02-28T23:30:00Z', 'UTC', 'year'],
  ])('recencyGroup(%s, %s)', (value, zone, group) => {
    expect(recencyGroup(value, zone, now)).toBe(group);
  });

  it.each([
    ['2023-01-10T00:00:00Z', '2025-03-04T00:00:00Z', 'Jan 2023 \u2013 Mar 2025'],
    ['2025-03-01T00:00:00Z', '2025-03-30T00:00:00Z', 'Mar 2025'],
    [null, '2025-03-04T00:00:00Z', 'Mar 2025'],
    ['2023-01-10T00:00:00Z', '', 'Jan 2023'],
  ])('formatMonthRange(%s, %s)', (first, last, text) => {
    expect(formatMonthRange(first, last, 'UTC')).toBe(text);
  });

  it('words a later event against the message time', () => {
    const year = new Date().getUTCFullYear();
    const sent = `${year}-06-10T15:00:00Z`;
    expect(formatRelatedTime(`${year}-06-10T15:07:00Z`, null, 'UTC')).toBe(t('3:07 PM'));
    expect(formatRelatedTime(`${year}-06-10T18:00:00Z`, sent, 'UTC')).toBe(t('6:00 PM'));
    expect(formatRelatedTime(`${year}-06-11T09:41:00Z`, sent, 'UTC')).toBe(`Jun 11, ${t('9:41 AM')}`);
    expect(formatRelatedTime('2020-06-11T09:41:00Z', '2020-06-10T15:00:00Z', 'UTC')).toBe(
      `Jun 11, 2020, ${t('9:41 AM')}`,
    );
  });
});

describe('counts and sizes', () => {
  it.each([
    [1, 'message', undefined, '1 message'],
    [0, 'message', undefined, '0 messages'],
    [1234, 'message', undefined, '1,234 messages'],
    [2, 'reply', 'replies', '2 replies'],
  ])('countNoun(%d, %s)', (n, singular, plural, text) => {
    expect(countNoun(n, singular, plural)).toBe(text);
  });

  it('groups counts with commas', () => {
    expect(formatCount(12345)).toBe('12,345');
    expect(formatCount(0)).toBe('0');
  });

  it.each([
    [0, '0 bytes'],
    [1, '1 byte'],
    [999, '999 bytes'],
    [1000, '1 KB'],
    [1500, '1.5 KB'],
    [12000, '12 KB'],
    [99950, '100 KB'],
    [999999, '1,000 KB'],
    [1000000, '1 MB'],
    [123456789, '123 MB'],
    [2_500_000_000, '2.5 GB'],
    [5_000_000_000_000_000, '5,000 TB'],
  ])('formatBytes(%d)', (n, text) => {
    expect(formatBytes(n)).toBe(text);
  });
});

describe('date inputs', () => {
  it.each([
    ['2025-03-04', 'Mar 4, 2025'],
    ['2024-12-31', 'Dec 31, 2024'],
    ['2025-02-30', 'Mar 2, 2025'], // rolls over like UTC date arithmetic
    ['2025-3-4', ''],
    ['2025-03-04T00:00', ''],
    ['', ''],
    [undefined, ''],
  ])('formatDateInput(%s)', (day, text) => {
    expect(formatDateInput(day)).toBe(text);
  });
});

describe('time zones', () => {
  it.each([
    ['UTC', 'Coordinated Universal Time'],
    ['Etc/UTC', 'Coordinated Universal Time'],
    ['Etc/GMT', 'Coordinated Universal Time'],
    ['America/Los_Angeles', 'Pacific Time (Los Angeles)'],
    // a zone named only by its offset shows its city
    ['Etc/GMT-5', 'GMT-5'],
  ])('zoneLabel(%s)', (zone, label) => {
    expect(zoneLabel(zone)).toBe(label);
  });

  it('takes the city of a nested zone with blanks for underscores', () => {
    expect(zoneLabel('America/Argentina/Buenos_Aires')).toMatch(/\(Buenos Aires\)$|^Buenos Aires$/);
  });

  it('keeps a name that already holds the city', () => {
    expect(zoneLabel('Asia/Hong_Kong')).toMatch(/^Hong Kong [A-Za-z ]*Time$/);
  });

  it('lists the Mac zone first and once, and drops zones the formatter rejects', () => {
    const plain = zoneOptions('');
    expect(plain[0].zone).toBe('Pacific/Honolulu');
    expect(plain).toHaveLength(42);
    const paris = zoneOptions('Europe/Paris').map((option) => option.zone);
    expect(paris[0]).toBe('Europe/Paris');
    expect(paris.filter((zone) => zone === 'Europe/Paris')).toHaveLength(1);
    expect(zoneOptions('Not/A_Zone').map((option) => option.zone)).not.toContain('Not/A_Zone');
    expect(zoneOptions('Asia/Kathmandu')[0]).toEqual({ zone: 'Asia/Kathmandu', label: zoneLabel('Asia/Kathmandu') });
  });

  it('shows the webview zone instead of failing on a zone the formatter rejects', () => {
    const formatter = dateFormatter('Not/A_Zone', { hour: 'numeric' });
    expect(formatter.resolvedOptions().timeZone).toBe(new Intl.DateTimeFormat().resolvedOptions().timeZone);
    expect(formatTime('2025-03-04T20:05:00Z', 'Not/A_Zone')).not.toBe('');
    expect(systemZone()).not.toBe('');
  });
});

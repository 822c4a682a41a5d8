// Formatting of every date, time, count, size and zone name the front end
// shows. Always en-US, whatever the Mac's language, and always in an
// explicit IANA zone handed in by the caller (the zone chosen for the
// export): calendar days, same-day tests and month groups are computed in
// that zone, never in the webview's own.

const LOCALE = 'en-US';

// Making a formatter is costly and the conversation list formats several
// dates per row on every render, so formatters live for the page's life,
// one per zone and option set.
const formatterCache = new Map();

export function dateFormatter(zone, options) {
  const key = `${zone}${JSON.stringify(options)}`;
  let formatter = formatterCache.get(key);
  if (!formatter) {
    try {
      formatter = new Intl.DateTimeFormat(LOCALE, { ...options, timeZone: zone });
    } catch {
      // A zone the formatter rejects shows the webview's own zone rather
      // than failing the screen.
      formatter = new Intl.DateTimeFormat(LOCALE, options);
    }
    formatterCache.set(key, formatter);
  }
  return formatter;
}

export function parseDate(value) {
  if (value === undefined || value === null || value === '') return null;
  const date = new Date(value);
  return Number.isNaN(date.getTime()) ? null : date;
}

const TIME = { hour: 'numeric', minute: '2-digit' };
const LONG_DAY = { weekday: 'long', month: 'long', day: 'numeric', year: 'numeric' };
const SHORT_WITH_YEAR = { month: 'short', day: 'numeric', year: 'numeric' };
const SHORT = { month: 'short', day: 'numeric' };
const PARTS = { year: 'numeric', month: 'numeric', day: 'numeric' };
const MONTH_YEAR = { month: 'short', year: 'numeric' };

export function formatTime(value, zone) {
  const date = parseDate(value);
  return date ? dateFormatter(zone, TIME).format(date) : '';
}

export function formatLongDay(value, zone) {
  const date = parseDate(value);
  return date ? dateFormatter(zone, LONG_DAY).format(date) : '';
}

export function formatShortDate(date, zone, withYear) {
  return dateFormatter(zone, withYear ? SHORT_WITH_YEAR : SHORT).format(date);
}

export function calendarParts(date, zone) {
  const parts = { year: 0, month: 0, day: 0 };
  for (const part of dateFormatter(zone, PARTS).formatToParts(date)) {
    if (part.type in parts) parts[part.type] = Number(part.value) || 0;
  }
  return parts;
}

export function dayKey(value, zone) {
  const date = parseDate(value);
  if (!date) return '';
  const { year, month, day } = calendarParts(date, zone);
  return `${year}-${month}-${day}`;
}

export function isSameDay(a, b, zone) {
  const key = dayKey(a, zone);
  return key !== '' && key === dayKey(b, zone);
}

export function recencyGroup(value, zone, now = new Date()) {
  const date = parseDate(value);
  if (!date) return 'older';
  const then = calendarParts(date, zone);
  const current = calendarParts(now, zone);
  if (then.year === current.year && then.month === current.month) return 'month';
  if (then.year === current.year) return 'year';
  return 'older';
}

export function formatMonthRange(first, last, zone) {
  const texts = [first, last]
    .map(parseDate)
    .filter(Boolean)
    .map((date) => dateFormatter(zone, MONTH_YEAR).format(date));
  if (texts.length === 2 && texts[0] !== texts[1]) return `${texts[0]} \u2013 ${texts[1]}`;
  return texts[0] ?? '';
}

// Words a later event (read, edited, unsent) against the message's time.
export function formatRelatedTime(value, reference, zone) {
  const date = parseDate(value);
  if (!date) return '';
  if (!parseDate(reference) || isSameDay(value, reference, zone)) return formatTime(value, zone);
  const withYear = calendarParts(date, zone).year !== calendarParts(new Date(), zone).year;
  return `${formatShortDate(date, zone, withYear)}, ${formatTime(value, zone)}`;
}

const countFormat = new Intl.NumberFormat(LOCALE);

export function formatCount(n) {
  return countFormat.format(n);
}

export function countNoun(n, singular, plural = `${singular}s`) {
  return `${formatCount(n)} ${n === 1 ? singular : plural}`;
}

const BYTE_UNITS = ['KB', 'MB', 'GB', 'TB'];
const smallSize = new Intl.NumberFormat(LOCALE, { maximumFractionDigits: 1 });
const largeSize = new Intl.NumberFormat(LOCALE, { maximumFractionDigits: 0 });

// Decimal units; the unit is chosen before rounding, so 999,999 bytes reads
// 1,000 KB rather than 1 MB.
export function formatBytes(n) {
  if (n < 1000) return `${formatCount(n)} ${n === 1 ? 'byte' : 'bytes'}`;
  let value = n / 1000;
  let unit = 0;
  while (value >= 1000 && unit < BYTE_UNITS.length - 1) {
    value /= 1000;
    unit += 1;
  }
  const text = (value < 100 ? smallSize : largeSize).format(value);
  return `${text} ${BYTE_UNITS[unit]}`;
}

const DAY_TEXT = /^\d{4}-\d{2}-\d{2}$/;

// Reads the day at noon UTC and shows it in UTC, so it stays on its own
// calendar day whatever the webview's zone.
export function formatDateInput(day) {
  if (typeof day !== 'string' || !DAY_TEXT.test(day)) return '';
  const [year, month, date] = day.split('-').map(Number);
  const noon = new Date(Date.UTC(year, month - 1, date, 12));
  return dateFormatter('UTC', SHORT_WITH_YEAR).format(noon);
}

function paddedDay({ year, month, day }) {
  const pad = (n, width) => String(n).padStart(width, '0');
  return `${pad(year, 4)}-${pad(month, 2)}-${pad(day, 2)}`;
}

export function todayInZone(zone) {
  return paddedDay(calendarParts(new Date(), zone));
}

export function isoDayInZone(value, zone) {
  const date = parseDate(value);
  return date ? paddedDay(calendarParts(date, zone)) : '';
}

export const commonZones = [
  'Pacific/Honolulu', 'America/Anchorage', 'America/Los_Angeles', 'America/Phoenix',
  'America/Denver', 'America/Chicago', 'America/New_York', 'America/Halifax',
  'America/St_Johns', 'America/Mexico_City', 'America/Bogota', 'America/Sao_Paulo',
  'America/Argentina/Buenos_Aires', 'UTC', 'Europe/London', 'Europe/Dublin',
  'Europe/Lisbon', 'Europe/Paris', 'Europe/Berlin', 'Europe/Madrid', 'Europe/Rome',
  'Europe/Amsterdam', 'Europe/Athens', 'Europe/Istanbul', 'Europe/Moscow', 'Africa/Lagos',
  'Africa/Cairo', 'Africa/Johannesburg', 'Asia/Dubai', 'Asia/Karachi', 'Asia/Kolkata',
  'Asia/Bangkok', 'Asia/Singapore', 'Asia/Hong_Kong', 'Asia/Shanghai', 'Asia/Manila',
  'Asia/Seoul', 'Asia/Tokyo', 'Australia/Perth', 'Australia/Brisbane', 'Australia/Sydney',
  'Pacific/Auckland',
];

export function isValidZone(zone) {
  try {
    new Intl.DateTimeFormat(LOCALE, { timeZone: zone });
    return true;
  } catch {
    return false;
  }
}

export function zoneDisplayName(zone, style) {
  try {
    const parts = new Intl.DateTimeFormat(LOCALE, { timeZone: zone, timeZoneName: style }).formatToParts(new Date());
    return parts.find((part) => part.type === 'timeZoneName')?.value ?? '';
  } catch {
    return '';
  }
}

const UTC_NAMES = new Set(['UTC', 'Etc/UTC', 'Etc/GMT']);

export function zoneLabel(zone) {
  if (UTC_NAMES.has(zone)) return 'Coordinated Universal Time';
  const city = zone.split('/').pop().replaceAll('_', ' ');
  const name = zoneDisplayName(zone, 'longGeneric') || zoneDisplayName(zone, 'long');
  // A zone the formatter names only by its offset is shown as its city.
  if (!name || name === 'GMT' || /^GMT[+\-\u2212]/.test(name)) return city;
  if (name.toLowerCase().includes(city.toLowerCase())) return name;
  return `${name.replace(/ Standard Time$/, ' Time')} (${city})`;
}

export function zoneOptions(macZone) {
  const kept = [];
  for (const zone of [macZone, ...commonZones]) {
    if (zone && !kept.includes(zone) && isValidZone(zone)) kept.push(zone);
  }
  return kept.map((zone) => ({ zone, label: zoneLabel(zone) }));
}

export function systemZone() {
  try {
    return new Intl.DateTimeFormat().resolvedOptions().timeZone || 'UTC';
  } catch {
    return 'UTC';
  }
}

// The footer of the conversation screen: how many conversations are chosen,
// the date range (a small popover), the zone in which days are cut and times
// written, and the Export button. The range, zone and selection belong to
// App; this file also fixes how they become the export request.
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { countNoun, formatDateInput, isoDayInZone, todayInZone, zoneOptions } from './format.js';

const DAY_TEXT = /^\d{4}-\d{2}-\d{2}$/;
const isDay = (day) => typeof day === 'string' && DAY_TEXT.test(day);

export function datesLabel(range) {
  if (range.mode === 'all') return 'Everything';
  const from = isDay(range.from) ? range.from : '';
  const to = isDay(range.to) ? range.to : '';
  if (from && to) {
    return from === to ? formatDateInput(from) : `${formatDateInput(from)} – ${formatDateInput(to)}`;
  }
  if (from) return `From ${formatDateInput(from)}`;
  if (to) return `Through ${formatDateInput(to)}`;
  return 'Everything';
}

// The days the inputs offer: from the earliest first message to the latest
// last message of the selected rows (all rows while none is selected).
export function dateBounds(rows, selected, zone) {
  const considered = selected.size > 0 ? rows.filter((row) => selected.has(row.id)) : rows;
  let first = '';
  let last = '';
  for (const row of considered) {
    if (row.first && (first === '' || row.first < first)) first = row.first;
    if (row.last && (last === '' || row.last > last)) last = row.last;
  }
  return {
    min: first ? isoDayInZone(first, zone) : '',
    max: last ? isoDayInZone(last, zone) : todayInZone(zone),
  };
}

// The request the back end receives. Ids follow the back end's row order,
// not the order of ticking, and ids no longer among the rows are dropped.
// Reversed days are swapped; an empty day is an open end and is left out.
export function exportRequest({ rows, selected, range, zone, outputDir }) {
  const request = {
    conversationIds: rows.filter((row) => selected.has(row.id)).map((row) => row.id),
  };
  if (range.mode === 'range') {
    let from = range.from || '';
    let to = range.to || '';
    if (from && to && from > to) [from, to] = [to, from];
    if (from) request.from = from;
    if (to) request.to = to;
  }
  request.timezone = zone;
  request.outputDir = outputDir;
  request.includeAttachments = true;
  return request;
}

let barCount = 0;

export function ExportBar({ rows, selected, macZone, zone, onZone, range, onRange, onExport }) {
  const [open, setOpen] = useState(false);
  const [id] = useState(() => `dates-${++barCount}`);
  const fieldRef = useRef(null);
  const buttonRef = useRef(null);
  const popoverRef = useRef(null);
  const options = useMemo(() => zoneOptions(macZone), [macZone]);
  const { min, max } = dateBounds(rows, selected, zone);

  useEffect(() => {
    if (!open) return undefined;
    popoverRef.current?.querySelector('input[type=radio]:checked')?.focus();
    const onPress = (event) => {
      if (!fieldRef.current?.contains(event.target)) setOpen(false);
    };
    document.addEventListener('mousedown', onPress, true);
    return () => document.removeEventListener('mousedown', onPress, true);
  }, [open]);

  const onFieldKey = (event) => {
    if (event.key === 'Escape' && open) {
      event.preventDefault();
      event.stopPropagation();
      setOpen(false);
      buttonRef.current?.focus();
    }
  };

  const fromShown = range.from || min;
  const toShown = range.to || max;
  const chooseRange = () => onRange({ mode: 'range', from: range.from || min, to: range.to || max });
  const label = datesLabel(range);
  const count = selected.size === 0 ? 'No conversations selected' : `${countNoun(selected.size, 'conversation')} selected`;

  return (
    <footer class="bar">
      <div class="bar-left">
        <span class="bar-count" aria-live="polite">
          {count}
        </span>
      </div>
      <div class="field" ref={fieldRef} onKeyDown={onFieldKey}>
        <span class="field-label" aria-hidden="true">
          Dates
        </span>
        <button
          type="button"
          class="btn btn-secondary btn-compact num"
          ref={buttonRef}
          aria-label={`Dates: ${label}`}
          aria-expanded={open ? 'true' : 'false'}
          aria-controls={id}
          onClick={() => setOpen(!open)}
        >
          {label}
        </button>
        {open && (
          <div class="popover" id={id} role="dialog" aria-label="Dates" ref={popoverRef}>
            <label class="popover-option">
              <input
                type="radio"
                class="radio"
                name={`${id}-mode`}
                checked={range.mode === 'all'}
                onChange={() => onRange({ ...range, mode: 'all' })}
              />
              Everything
            </label>
            <label class="popover-option">
              <input
                type="radio"
                class="radio"
                name={`${id}-mode`}
                checked={range.mode === 'range'}
                onChange={chooseRange}
              />
              Only these dates
            </label>
            <div class="date-grid">
              <label for={`${id}-from`}>Start</label>
              <input
                type="date"
                id={`${id}-from`}
                class={range.mode === 'all' ? 'date-input muted' : 'date-input'}
                value={fromShown}
                min={min || undefined}
                max={toShown}
                onInput={(event) => onRange({ mode: 'range', from: event.currentTarget.value, to: range.to || max })}
              />
              <label for={`${id}-to`}>End</label>
              <input
                type="date"
                id={`${id}-to`}
                class={range.mode === 'all' ? 'date-input muted' : 'date-input'}
                value={toShown}
                min={fromShown || undefined}
                max={max}
                onInput={(event) => onRange({ mode: 'range', from: range.from || min, to: event.currentTarget.value })}
              />
            </div>
          </div>
        )}
      </div>
      <label class="field field-zone">
        <span class="field-label">Zone</span>
        <select class="zone-select" value={zone} onChange={(event) => onZone(event.currentTarget.value)}>
          {options.map((option) => (
            <option key={option.zone} value={option.zone}>
              {option.label}
            </option>
          ))}
        </select>
      </label>
      <button type="button" class="btn btn-primary" data-primary="" disabled={selected.size === 0} onClick={onExport}>
        Export…
      </button>
    </footer>
  );
}

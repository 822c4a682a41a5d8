// The main working screen: find conversations by name, address or phone
// digits, tick the ones to export, fill in names from Contacts, read the
// Messages store again, and preview one conversation. The selection, the
// preview, the names and refresh states and the rows live in App; this
// screen keeps only the search text, the keyboard-active row and the
// reference time for grouping.
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'preact/hooks';
import { ExportBar } from './exportbar.jsx';
import { countNoun, formatCount, parseDate, recencyGroup } from './format.js';
import { Checkbox, SearchIcon } from './frame.jsx';
import { PreviewPane } from './preview.jsx';

export const conversationGroups = [
  { key: 'month', label: 'This month' },
  { key: 'year', label: 'Earlier this year' },
  { key: 'older', label: 'Older' },
];

export function digitsOnly(text) {
  return String(text ?? '').replace(/[^0-9]/g, '');
}

export function showsAddressOnly(row) {
  const name = (row.name ?? '').trim();
  return name !== '' && name === (row.detail ?? '').trim();
}

export function matchesSearch(row, query) {
  const q = query.trim().toLowerCase();
  if (q === '') return true;
  const name = (row.name ?? '').toLowerCase();
  const detail = (row.detail ?? '').toLowerCase();
  if (name.includes(q) || detail.includes(q)) return true;
  // A query made only of digits and phone punctuation matches by digits, so
  // "(415) 555" finds "+1 415-555-0100".
  const digits = digitsOnly(q);
  if (digits.length < 3 || q.replace(/[\s()+\-.]/g, '') !== digits) return false;
  return digitsOnly(`${row.detail ?? ''} ${row.name ?? ''}`).includes(digits);
}

// Newest last message first; undated rows after every dated one. The sort is
// stable, so equal times keep the back end's order. Each date is read once.
export function sortedRows(rows) {
  return rows
    .map((row) => ({ row, time: parseDate(row.last)?.getTime() ?? -Infinity }))
    .sort((a, b) => b.time - a.time)
    .map((entry) => entry.row);
}

export function shownRows(rows, query) {
  return sortedRows(rows).filter((row) => matchesSearch(row, query));
}

// The list draws only the rows in view, so that thousands of conversations
// cost no more to click, search or select than a few dozen. Every group and
// its label stay in the page (there are at most three); a group's rows sit in
// a box of their full height, each at its own offset. The heights are the
// style sheet's: a row is ROW_HEIGHT tall, the first group's label
// FIRST_LABEL_HEIGHT and every later label LABEL_HEIGHT (more room above).
export const ROW_HEIGHT = 32;
export const FIRST_LABEL_HEIGHT = 24;
export const LABEL_HEIGHT = 32;
// Rows drawn beyond each edge of the view, so that scrolling shows no gap.
const OVERSCAN_ROWS = 10;

// For groups of the given sizes, the range [start, end) of each group's rows
// that meets the part of the list from `top` to `top + height` (pixels from
// the top of the list), widened by `overscan` rows at each edge.
export function windowRanges(sizes, top, height, overscan = OVERSCAN_ROWS) {
  const from = top - overscan * ROW_HEIGHT;
  const to = top + Math.max(height, 0) + overscan * ROW_HEIGHT;
  let offset = 0;
  return sizes.map((size, index) => {
    offset += index === 0 ? FIRST_LABEL_HEIGHT : LABEL_HEIGHT;
    const clamp = (n) => Math.min(Math.max(n, 0), size);
    const range = { start: clamp(Math.floor((from - offset) / ROW_HEIGHT)), end: clamp(Math.ceil((to - offset) / ROW_HEIGHT)) };
    offset += size * ROW_HEIGHT;
    return range.start < range.end ? range : { start: 0, end: 0 };
  });
}

export function refreshStatusLines(state) {
  switch (state.phase) {
    case 'running':
      return ['Refreshing…'];
    case 'done':
      return [state.newMessages === 0 ? 'No new messages' : countNoun(state.newMessages, 'new message')];
    case 'failed':
      return ['Couldn’t reach your messages.', 'Try again in a moment.'];
    default:
      return [];
  }
}

export function RefreshControl({ state, enabled, onRefresh }) {
  const controlRef = useRef(null);
  const buttonRef = useRef(null);
  const remembered = useRef(false);
  const lines = refreshStatusLines(state);
  const showing = lines.length > 0;

  useEffect(() => {
    if (!remembered.current) return;
    if (showing) controlRef.current?.focus();
    else {
      buttonRef.current?.focus();
      remembered.current = false;
    }
  }, [showing]);

  const press = (event) => {
    if (document.activeElement === event.currentTarget) remembered.current = true;
    onRefresh();
  };

  return (
    <span class="refresh" tabIndex={-1} aria-live="polite" ref={controlRef}>
      {showing ? (
        <span class="refresh-status num">
          {lines.map((line) => (
            <span key={line}>{line}</span>
          ))}
        </span>
      ) : (
        <button
          type="button"
          class="btn btn-quiet small"
          aria-keyshortcuts="Meta+R"
          disabled={!enabled}
          ref={buttonRef}
          onClick={press}
        >
          Refresh
        </button>
      )}
    </span>
  );
}

export function ContactNamesStrip({ phase, offer, onShow, onOpenSettings }) {
  const stripRef = useRef(null);
  const remembered = useRef(false);
  const firstPhase = useRef(true);

  useEffect(() => {
    if (firstPhase.current) {
      firstPhase.current = false;
      return;
    }
    if (!remembered.current) return;
    if (phase === 'denied') {
      stripRef.current?.querySelector('button')?.focus();
      remembered.current = false;
    } else if (phase === 'loaded') {
      // The strip is empty now: the list, with its names, takes the focus.
      const row = stripRef.current?.closest('.sidebar')?.querySelector('.list [role="option"][tabindex="0"]');
      (row ?? stripRef.current)?.focus();
      remembered.current = false;
    } else {
      stripRef.current?.focus();
      if (phase !== 'looking') remembered.current = false;
    }
  }, [phase]);

  const ask = (event) => {
    if (document.activeElement === event.currentTarget) remembered.current = true;
    onShow();
  };

  let content = null;
  if (phase === 'idle' && offer) {
    content = (
      <button type="button" class="btn btn-quiet small" onClick={ask}>
        Show names from Contacts
      </button>
    );
  } else if (phase === 'looking') {
    content = <p class="names-note">Looking up names…</p>;
  } else if (phase === 'denied') {
    content = (
      <>
        <p class="names-warn">
          <span>macOS didn’t allow it.</span>{' '}
          <span>Turn on Contacts for Corvane in System Settings, under Privacy &amp; Security.</span>
        </p>
        <div class="names-actions">
          <button type="button" class="btn btn-quiet small" onClick={onOpenSettings}>
            Open System Settings
          </button>
          <button type="button" class="btn btn-quiet small" onClick={ask}>
            Try again
          </button>
        </div>
      </>
    );
  } else if (phase === 'unavailable') {
    content = <p class="names-note">Names from Contacts aren’t available on this Mac.</p>;
  }
  return (
    <div class="names" tabIndex={-1} aria-live="polite" ref={stripRef}>
      {content}
    </div>
  );
}

let listCount = 0;

// The part of the list in view: its scroll offset and height, kept up to
// date on scrolling and resizing.
function useListView(listRef) {
  const [view, setView] = useState(() => ({ top: 0, height: typeof window === 'undefined' ? 0 : window.innerHeight }));
  const measure = () => {
    const list = listRef.current;
    if (!list) return;
    const next = { top: list.scrollTop, height: list.clientHeight };
    setView((current) => (current.top === next.top && current.height === next.height ? current : next));
  };
  useLayoutEffect(() => {
    measure();
    if (typeof ResizeObserver === 'undefined') {
      window.addEventListener('resize', measure);
      return () => window.removeEventListener('resize', measure);
    }
    const observer = new ResizeObserver(measure);
    observer.observe(listRef.current);
    return () => observer.disconnect();
  }, []);
  return [view, measure];
}

// The grouped list. It alone re-renders while it scrolls.
function ConversationList({ listId, groups, order, active, selected, previewId, elements, onKeyDown, onRowClick, onRowFocus, onToggle }) {
  const listRef = useRef(null);
  const [view, onScroll] = useListView(listRef);
  // A shorter list may have moved the scroll offset without a scroll event.
  useLayoutEffect(onScroll, [groups]);
  const ranges = windowRanges(
    groups.map((group) => group.rows.length),
    view.top,
    view.height,
  );
  let position = 0;
  const drawnGroups = groups.map((group, index) => {
    const first = position;
    position += group.rows.length;
    const { start, end } = ranges[index];
    const drawn = [];
    for (let i = start; i < end; i++) drawn.push(i);
    // The active row stays drawn wherever the list is scrolled, so that it
    // keeps the focus and Tab finds it.
    const activeIndex = active ? group.rows.indexOf(active) : -1;
    if (activeIndex >= 0 && (activeIndex < start || activeIndex >= end)) {
      drawn.push(activeIndex);
      drawn.sort((a, b) => a - b);
    }
    return { group, first, drawn };
  });

  const renderRow = (row, index, at) => (
    <div
      class="row"
      role="option"
      key={row.id}
      style={{ top: `${index * ROW_HEIGHT}px` }}
      aria-selected={row.id === previewId ? 'true' : 'false'}
      aria-checked={selected.has(row.id) ? 'true' : 'false'}
      aria-labelledby={`${listId}-row-${row.id}`}
      aria-setsize={order.length}
      aria-posinset={at + 1}
      tabIndex={active && row.id === active.id ? 0 : -1}
      ref={(element) => {
        if (element) elements.current.set(row.id, element);
        else elements.current.delete(row.id);
      }}
      onClick={() => onRowClick(row)}
      onFocus={() => onRowFocus(row)}
    >
      <span onClick={(event) => event.stopPropagation()}>
        <Checkbox checked={selected.has(row.id)} onChange={() => onToggle(row.id)} tabIndex={-1} aria-hidden="true" />
      </span>
      <span class="row-name" id={`${listId}-row-${row.id}`}>
        {row.name}
      </span>
      <span class="row-count">{formatCount(row.messageCount ?? 0)}</span>
    </div>
  );

  return (
    <div class="list" role="listbox" aria-label="Conversations" id={listId} ref={listRef} onKeyDown={onKeyDown} onScroll={onScroll}>
      {drawnGroups.map(({ group, first, drawn }) => (
        <div class="group" role="group" aria-labelledby={`${listId}-${group.key}`} key={group.key}>
          <div class="group-label t-label" role="presentation" id={`${listId}-${group.key}`}>
            {group.label}
          </div>
          <div class="group-rows" style={{ height: `${group.rows.length * ROW_HEIGHT}px` }}>
            {drawn.map((i) => renderRow(group.rows[i], i, first + i))}
          </div>
        </div>
      ))}
      {order.length === 0 && <p class="list-empty">No conversations match.</p>}
    </div>
  );
}

export function ConversationsScreen(props) {
  const { rows, zone, selected, onSelected, previewId, onPreviewId, names, onShowNames, onOpenContactsSettings } = props;
  const { refresh, canRefresh, onRefresh } = props;
  const [query, setQuery] = useState('');
  const [activeId, setActiveId] = useState(previewId);
  const [listId] = useState(() => `conversations-${++listCount}`);
  const now = useMemo(() => new Date(), [rows]);
  const elements = useRef(new Map());
  // The row to focus once it is drawn (a key can move to a row out of view).
  const pendingFocus = useRef(null);

  // Sorting and grouping read dates, which is slow for thousands of rows:
  // both happen when the rows or the zone change, not on every keystroke.
  const sorted = useMemo(() => sortedRows(rows), [rows]);
  const groupOf = useMemo(() => {
    const keys = new Map();
    for (const row of rows) keys.set(row.id, recencyGroup(row.last, zone, now));
    return keys;
  }, [rows, zone, now]);
  const shown = useMemo(() => sorted.filter((row) => matchesSearch(row, query)), [sorted, query]);
  const groups = useMemo(() => {
    const byKey = new Map(conversationGroups.map((group) => [group.key, []]));
    for (const row of shown) byKey.get(groupOf.get(row.id)).push(row);
    return conversationGroups.filter((group) => byKey.get(group.key).length > 0).map((group) => ({ ...group, rows: byKey.get(group.key) }));
  }, [shown, groupOf]);
  const order = useMemo(() => groups.flatMap((group) => group.rows), [groups]);
  const active = order.find((row) => row.id === activeId) ?? order[0] ?? null;
  const offer = useMemo(() => shown.some(showsAddressOnly), [shown]);

  const focusPending = () => {
    const element = pendingFocus.current === null ? null : elements.current.get(pendingFocus.current);
    if (!element) return;
    pendingFocus.current = null;
    element.focus();
    element.scrollIntoView({ block: 'nearest' });
  };
  useLayoutEffect(focusPending);

  const moveTo = (row) => {
    setActiveId(row.id);
    onPreviewId(row.id);
    // The active row is always drawn, so it exists after the next render if
    // it does not exist now.
    pendingFocus.current = row.id;
    focusPending();
  };

  const toggle = (id) => {
    const next = new Set(selected);
    if (next.has(id)) next.delete(id);
    else next.add(id);
    onSelected(next);
  };

  const onListKey = (event) => {
    if (order.length === 0) return;
    let index = order.findIndex((row) => row.id === active?.id);
    if (index < 0) index = 0;
    switch (event.key) {
      case 'ArrowDown':
        moveTo(order[Math.min(index + 1, order.length - 1)]);
        break;
      case 'ArrowUp':
        moveTo(order[Math.max(index - 1, 0)]);
        break;
      case 'Home':
        moveTo(order[0]);
        break;
      case 'End':
        moveTo(order[order.length - 1]);
        break;
      case ' ':
        toggle(order[index].id);
        break;
      case 'Enter':
        onPreviewId(order[index].id);
        break;
      default:
        return;
    }
    event.preventDefault();
  };

  const onSearchKey = (event) => {
    if (event.key === 'ArrowDown' && order.length > 0) {
      event.preventDefault();
      moveTo(active ?? order[0]);
    } else if (event.key === 'Escape' && query !== '') {
      event.preventDefault();
      setQuery('');
    }
  };

  const allShownSelected = shown.every((row) => selected.has(row.id));
  const selectAllShown = () => {
    const next = new Set(selected);
    for (const row of shown) next.add(row.id);
    onSelected(next);
  };

  const previewRow = previewId === null || previewId === undefined ? null : rows.find((row) => row.id === previewId) ?? null;
  const version = `${names.version}.${refresh.version}`;

  return (
    <div class="convo">
      <aside class="sidebar">
        <div class="sidebar-top">
          <label class="search">
            <SearchIcon />
            <input
              type="search"
              placeholder="Search"
              aria-label="Search"
              spellcheck={false}
              autocomplete="off"
              data-screen-focus=""
              value={query}
              onInput={(event) => setQuery(event.currentTarget.value)}
              onKeyDown={onSearchKey}
            />
          </label>
          <ContactNamesStrip
            phase={names.phase}
            offer={offer}
            onShow={onShowNames}
            onOpenSettings={onOpenContactsSettings}
          />
          <div class="select-all">
            <button
              type="button"
              class="btn btn-quiet small"
              disabled={shown.length === 0 || allShownSelected}
              onClick={selectAllShown}
            >
              Select all shown
            </button>
            <RefreshControl state={refresh} enabled={canRefresh} onRefresh={onRefresh} />
          </div>
        </div>
        <ConversationList
          listId={listId}
          groups={groups}
          order={order}
          active={active}
          selected={selected}
          previewId={previewId}
          elements={elements}
          onKeyDown={onListKey}
          onRowClick={(row) => {
            setActiveId(row.id);
            onPreviewId(row.id);
          }}
          onRowFocus={(row) => setActiveId(row.id)}
          onToggle={toggle}
        />
      </aside>
      <section class="pane" aria-label={previewRow ? previewRow.name : undefined}>
        {previewRow ? (
          <PreviewPane key={previewRow.id} row={previewRow} zone={zone} version={version} />
        ) : (
          <div class="pane-empty">Choose a conversation to preview it.</div>
        )}
      </section>
      <ExportBar {...props} />
    </div>
  );
}

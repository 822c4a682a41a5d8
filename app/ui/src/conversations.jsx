// The main working screen: find conversations by name, address or phone
// digits, tick the ones to export, fill in names from Contacts, read the
// Messages store again, and preview one conversation. The selection, the
// preview, the names and refresh states and the rows live in App; this
// screen keeps only the search text, the keyboard-active row and the
// reference time for grouping.
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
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
// stable, so equal times keep the back end's order.
export function shownRows(rows, query) {
  const time = (row) => parseDate(row.last)?.getTime() ?? -Infinity;
  return rows.filter((row) => matchesSearch(row, query)).sort((a, b) => time(b) - time(a));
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

export function ConversationsScreen(props) {
  const { rows, zone, selected, onSelected, previewId, onPreviewId, names, onShowNames, onOpenContactsSettings } = props;
  const { refresh, canRefresh, onRefresh } = props;
  const [query, setQuery] = useState('');
  const [activeId, setActiveId] = useState(previewId);
  const [listId] = useState(() => `conversations-${++listCount}`);
  const now = useMemo(() => new Date(), [rows]);
  const elements = useRef(new Map());

  const shown = useMemo(() => shownRows(rows, query), [rows, query]);
  const groups = useMemo(() => {
    const byKey = new Map(conversationGroups.map((group) => [group.key, []]));
    for (const row of shown) byKey.get(recencyGroup(row.last, zone, now)).push(row);
    return conversationGroups.filter((group) => byKey.get(group.key).length > 0).map((group) => ({ ...group, rows: byKey.get(group.key) }));
  }, [shown, zone, now]);
  const order = useMemo(() => groups.flatMap((group) => group.rows), [groups]);
  const active = order.find((row) => row.id === activeId) ?? order[0] ?? null;

  const moveTo = (row) => {
    setActiveId(row.id);
    onPreviewId(row.id);
    const element = elements.current.get(row.id);
    element?.focus();
    element?.scrollIntoView({ block: 'nearest' });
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
              value={query}
              onInput={(event) => setQuery(event.currentTarget.value)}
              onKeyDown={onSearchKey}
            />
          </label>
          <ContactNamesStrip
            phase={names.phase}
            offer={shown.some(showsAddressOnly)}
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
        <div class="list" role="listbox" aria-label="Conversations" id={listId} onKeyDown={onListKey}>
          {groups.map((group) => (
            <div class="group" role="group" aria-labelledby={`${listId}-${group.key}`} key={group.key}>
              <div class="group-label t-label" role="presentation" id={`${listId}-${group.key}`}>
                {group.label}
              </div>
              {group.rows.map((row) => (
                <div
                  class="row"
                  role="option"
                  key={row.id}
                  aria-selected={row.id === previewId ? 'true' : 'false'}
                  aria-checked={selected.has(row.id) ? 'true' : 'false'}
                  aria-labelledby={`${listId}-row-${row.id}`}
                  tabIndex={active && row.id === active.id ? 0 : -1}
                  ref={(element) => {
                    if (element) elements.current.set(row.id, element);
                    else elements.current.delete(row.id);
                  }}
                  onClick={() => {
                    setActiveId(row.id);
                    onPreviewId(row.id);
                  }}
                  onFocus={() => setActiveId(row.id)}
                >
                  <span onClick={(event) => event.stopPropagation()}>
                    <Checkbox
                      checked={selected.has(row.id)}
                      onChange={() => toggle(row.id)}
                      tabIndex={-1}
                      aria-hidden="true"
                    />
                  </span>
                  <span class="row-name" id={`${listId}-row-${row.id}`}>
                    {row.name}
                  </span>
                  <span class="row-count">{formatCount(row.messageCount ?? 0)}</span>
                </div>
              ))}
            </div>
          ))}
          {order.length === 0 && <p class="list-empty">No conversations match.</p>}
        </div>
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

// What every screen stands in: the colour theme and its switch in the title
// band, the modal sheet with its focus handling, Enter as a screen's primary
// action, the checkbox, the small drawn icons and the page-wide rule on
// context menus.
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';

// ---- Theme ---------------------------------------------------------------

const THEME_KEY = 'cv-theme';
const DARK_QUERY = '(prefers-color-scheme: dark)';
const REDUCED_MOTION_QUERY = '(prefers-reduced-motion: reduce)';

function matches(query) {
  try {
    return window.matchMedia(query).matches;
  } catch {
    return false;
  }
}

export function readThemeChoice() {
  try {
    const stored = window.localStorage.getItem(THEME_KEY);
    return stored === 'light' || stored === 'dark' ? stored : 'system';
  } catch {
    return 'system';
  }
}

function storeThemeChoice(choice) {
  try {
    if (choice === 'system') window.localStorage.removeItem(THEME_KEY);
    else window.localStorage.setItem(THEME_KEY, choice);
  } catch {
    // A refused storage leaves the page following the system next time.
  }
}

let themeChoice = 'system';
const themeListeners = new Set();
let fadeTimer = null;

function effectiveTheme(choice) {
  if (choice !== 'system') return choice;
  return matches(DARK_QUERY) ? 'dark' : 'light';
}

// Colours fade only on a user's switch: the style sheet gives every element
// colour transitions while the root carries `theme-changing`.
function applyTheme(choice, fromUser) {
  const root = document.documentElement;
  if (fromUser && !matches(REDUCED_MOTION_QUERY)) {
    root.classList.add('theme-changing');
    clearTimeout(fadeTimer);
    fadeTimer = setTimeout(() => root.classList.remove('theme-changing'), 220);
  }
  if (choice === 'system') root.removeAttribute('data-theme');
  else root.setAttribute('data-theme', choice);
}

export function startTheme() {
  themeChoice = readThemeChoice();
  applyTheme(themeChoice, false);
}

export function ThemeToggle() {
  const [, rerender] = useState(0);
  useEffect(() => {
    const update = () => rerender((n) => n + 1);
    themeListeners.add(update);
    let query = null;
    try {
      query = window.matchMedia(DARK_QUERY);
      query.addEventListener('change', update);
    } catch {
      query = null;
    }
    return () => {
      themeListeners.delete(update);
      query?.removeEventListener('change', update);
    };
  }, []);
  const dark = effectiveTheme(themeChoice) === 'dark';
  const label = dark ? 'Switch to light' : 'Switch to dark';
  const toggle = () => {
    themeChoice = dark ? 'light' : 'dark';
    storeThemeChoice(themeChoice);
    applyTheme(themeChoice, true);
    for (const listener of themeListeners) listener();
  };
  return (
    <button type="button" class="theme-toggle" title={label} aria-label={label} onClick={toggle}>
      {dark ? <MoonIcon /> : <SunIcon />}
    </button>
  );
}

export function TitleBar() {
  return (
    <div class="titlebar" data-corvane-drag-region="">
      <ThemeToggle />
    </div>
  );
}

// ---- Focus and context menu ------------------------------------------------

const TABBABLE = 'button, input, select, textarea, [tabindex]';

let lastOutsideFocus = null;

export function installFocusRecorder() {
  document.addEventListener('focusin', (event) => {
    const target = event.target;
    if (target instanceof Element && !target.closest('.sheet')) lastOutsideFocus = target;
  });
}

// Copy stays available for selected text and inside fields; everywhere else
// the webview's menu (with Reload) is not offered.
export function installContextMenuRule() {
  document.addEventListener('contextmenu', (event) => {
    const target = event.target;
    if (target instanceof Element && target.closest('input, textarea')) return;
    const selection = window.getSelection();
    if (selection && !selection.isCollapsed && selection.toString() !== '') return;
    event.preventDefault();
  });
}

// Moves the focus into the screen that `main` shows: to its element marked
// `data-screen-focus`, else its heading, else its first control. A screen
// that replaced another would otherwise leave the focus on the page body.
export function focusScreen(main = document.querySelector('main')) {
  if (!main || main.closest('[inert]')) return false;
  const target =
    main.querySelector('[data-screen-focus]') ??
    main.querySelector('h1') ??
    [...main.querySelectorAll(TABBABLE)].find((element) => !element.disabled && element.getAttribute('tabindex') !== '-1');
  target?.focus();
  return Boolean(target) && document.activeElement === target;
}

// Where a closing sheet gives the focus back: the element it was opened
// from while that is still there and usable; otherwise (the screen under
// the sheet was made anew) the screen's primary control when it can be
// used, else the screen's own focus.
function returnFocus(element) {
  if (element && element.isConnected && !element.closest('[inert]')) {
    element.focus();
    return;
  }
  const main = document.querySelector('main');
  const primary = main?.querySelector('[data-primary]');
  if (primary && !primary.disabled && !primary.closest('[inert]')) primary.focus();
  else focusScreen(main);
}

// ---- Sheet -------------------------------------------------------------

let sheetCount = 0;

function tabbables(sheet) {
  return [...sheet.querySelectorAll(TABBABLE)].filter((element) => {
    if (element.matches('button, input, select, textarea')) {
      return !element.disabled && element.getAttribute('tabindex') !== '-1';
    }
    return element.getAttribute('tabindex') !== '-1';
  });
}

export function Sheet({ title, children, actions, onClose }) {
  const sheetRef = useRef(null);
  const closeRef = useRef(onClose);
  closeRef.current = onClose;
  const [headingId] = useState(() => `sheet-title-${++sheetCount}`);

  // Taken in the same commit that shows the sheet, not after a paint: until
  // then the focus would stay on the page body (or a control under the
  // scrim), and a key pressed in between would reach the screen.
  useLayoutEffect(() => {
    const sheet = sheetRef.current;
    const returnTo = lastOutsideFocus;
    const first = sheet.querySelector('[data-autofocus]') ?? sheet.querySelector('button');
    first?.focus();

    const onKey = (event) => {
      if (event.key === 'Escape') {
        event.preventDefault();
        closeRef.current?.();
        return;
      }
      if (event.key !== 'Tab') return;
      const items = tabbables(sheet);
      if (items.length === 0) return;
      const active = document.activeElement;
      const head = items[0];
      const tail = items[items.length - 1];
      if (!sheet.contains(active)) {
        event.preventDefault();
        head.focus();
      } else if (event.shiftKey && active === head) {
        event.preventDefault();
        tail.focus();
      } else if (!event.shiftKey && active === tail) {
        event.preventDefault();
        head.focus();
      }
    };
    document.addEventListener('keydown', onKey, true);
    return () => {
      document.removeEventListener('keydown', onKey, true);
      setTimeout(() => returnFocus(returnTo), 0);
    };
  }, []);

  return (
    <div class="scrim">
      <div class="scrim-drag" data-corvane-drag-region="" />
      <div class="sheet" role="dialog" aria-modal="true" aria-labelledby={headingId} ref={sheetRef}>
        <h2 class="t-section" id={headingId}>
          {title}
        </h2>
        <div class="sheet-body">{children}</div>
        <div class="actions actions-end">{actions}</div>
      </div>
    </div>
  );
}

// ---- Enter as the primary action -------------------------------------------

const ENTER_IGNORED = 'button, a, select, textarea, [role="dialog"]';

export function useEnterAction(action, enabled) {
  const actionRef = useRef(action);
  actionRef.current = action;
  useEffect(() => {
    if (!enabled) return undefined;
    const onKey = (event) => {
      if (event.key !== 'Enter' || event.defaultPrevented || event.isComposing) return;
      if (event.metaKey || event.ctrlKey || event.altKey) return;
      const target = event.target;
      if (target instanceof Element) {
        if (target.closest(ENTER_IGNORED)) return;
        if (target instanceof HTMLInputElement && target.type !== 'checkbox' && target.type !== 'radio') return;
      }
      event.preventDefault();
      actionRef.current();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [enabled]);
}

// ---- Checkbox and icons ----------------------------------------------------

export function Checkbox({ checked, onChange, ...rest }) {
  return (
    <span class="check">
      <input type="checkbox" checked={checked} onChange={(event) => onChange(event.currentTarget.checked)} {...rest} />
      <CheckIcon />
    </span>
  );
}

const iconProps = { 'aria-hidden': 'true', focusable: 'false', fill: 'none', stroke: 'currentColor' };

export function SunIcon({ size = 16 }) {
  return (
    <svg {...iconProps} width={size} height={size} viewBox="0 0 16 16" stroke-width="1.5" stroke-linecap="round">
      <circle cx="8" cy="8" r="2.9" />
      <path d="M8 1.25v1.5M8 13.25v1.5M1.25 8h1.5M13.25 8h1.5M3.23 3.23l1.06 1.06M11.71 11.71l1.06 1.06M3.23 12.77l1.06-1.06M11.71 4.29l1.06-1.06" />
    </svg>
  );
}

export function MoonIcon({ size = 16 }) {
  return (
    <svg {...iconProps} width={size} height={size} viewBox="0 0 16 16" stroke-width="1.5" stroke-linejoin="round">
      <path d="M13.6 9.9A5.9 5.9 0 0 1 6.1 2.4a5.9 5.9 0 1 0 7.5 7.5Z" />
    </svg>
  );
}

export function SearchIcon({ size = 13 }) {
  return (
    <svg {...iconProps} width={size} height={size} viewBox="0 0 14 14" stroke-width="1.5" stroke-linecap="round">
      <circle cx="6" cy="6" r="4.25" />
      <path d="M9.2 9.2l3.3 3.3" />
    </svg>
  );
}

export function CheckIcon() {
  return (
    <svg {...iconProps} viewBox="0 0 14 14" stroke-width="1.75" stroke-linecap="round" stroke-linejoin="round">
      <path d="M3.6 7.3l2.2 2.2 4.6-4.9" />
    </svg>
  );
}

// The screens before the conversation list: where the messages are, the two
// ways of granting macOS access, the guide through Full Disk Access that
// notices the grant, the copy route for Macs where the switch is blocked, and
// the reading progress. The controller decides which one shows and acts on
// their callbacks; no screen here shows a back-end error text.
import { useEffect, useRef, useState } from 'preact/hooks';
import * as bridge from './bridge.js';
import { ProgressBar } from './exporting.jsx';
import { Checkbox, Sheet, useEnterAction } from './frame.jsx';

const readable = (answer) => Boolean(answer && answer.readable);

// ---- Source ----------------------------------------------------------------

export function SourceScreen({ blocked, onContinue }) {
  const [authorised, setAuthorised] = useState(false);
  const [infoOpen, setInfoOpen] = useState(false);
  const [continuing, setContinuing] = useState(false);
  const ran = useRef(false);

  const continueStep = () => {
    if (!authorised || ran.current) return;
    ran.current = true;
    setContinuing(true);
    onContinue();
  };
  useEnterAction(continueStep, !infoOpen && !blocked);

  return (
    <div class="wizard">
      <div class="wizard-col" inert={infoOpen || undefined}>
        <h1 class="t-title" tabIndex={-1}>Where are your messages?</h1>
        <p class="lede">Corvane reads a copy and never changes the original. Messages stay on this Mac.</p>
        <div class="block radio-list" role="radiogroup" aria-label="Where are your messages?">
          <label class="radio-row">
            <input type="radio" class="radio" name="source" value="mac" checked readOnly />
            <span>
              <span class="t-body-em" style={{ display: 'block' }}>
                Messages on this Mac
              </span>
              <span class="detail t-secondary num">Ready to read</span>
            </span>
            <span class="count" />
          </label>
        </div>
        <p class="hint t-secondary">Backups from an iPhone or iPad can be read in a later version.</p>
        <div class="block">
          <label class="check-row">
            <Checkbox checked={authorised} onChange={setAuthorised} />
            <span>I’m authorized to access these messages.</span>
          </label>
        </div>
        <div class="actions">
          <button type="button" class="btn btn-quiet" onClick={() => setInfoOpen(true)}>
            What this app can and can’t do
          </button>
          <button
            type="button"
            class="btn btn-primary"
            data-primary=""
            disabled={!authorised || continuing}
            onClick={continueStep}
          >
            Continue
          </button>
        </div>
      </div>
      {infoOpen && (
        <Sheet
          title="What this app can and can’t do"
          onClose={() => setInfoOpen(false)}
          actions={
            <button type="button" class="btn btn-secondary" data-autofocus="" onClick={() => setInfoOpen(false)}>
              OK
            </button>
          }
        >
          <ul class="sheet-list">
            <li>Corvane reads a copy of the messages stored on this Mac.</li>
            <li>It exports the conversations you choose to a PDF and a spreadsheet.</li>
            <li>It never changes your messages.</li>
            <li>It never sends your messages off this Mac.</li>
          </ul>
        </Sheet>
      )}
    </div>
  );
}

// ---- Access ----------------------------------------------------------------

const ROUTES = [
  {
    route: 'folder',
    title: 'Choose the Messages folder',
    detail: 'A window opens with the folder already selected. Click Open. Nothing else to set up.',
  },
  {
    route: 'switch',
    title: 'Turn on the switch in System Settings',
    detail: 'Use this if the folder window didn’t work. macOS will ask for Touch ID or your password, then reopen Corvane.',
  },
];

const ACCESS_NOTES = {
  denied: 'macOS didn’t allow that folder.',
  notFound: 'No messages were found in that folder.',
};

export function AccessScreen({ route, onRoute, note, busy, blocked, onChooseFolder, onSwitch, onCopy }) {
  const primary = () => {
    if (busy) return;
    if (route === 'folder') onChooseFolder();
    else onSwitch();
  };
  useEnterAction(primary, !blocked && !busy);
  return (
    <div class="wizard">
      <div class="wizard-col">
        <h1 class="t-title" tabIndex={-1}>Let Corvane read your Messages</h1>
        <p class="lede">
          Your messages stay on this Mac. Corvane needs your permission to read them, and macOS gives it in one of two
          ways.
        </p>
        <div class="block radio-list" role="radiogroup" aria-label="Let Corvane read your Messages">
          {ROUTES.map((option) => (
            <label class="radio-row" key={option.route}>
              <input
                type="radio"
                class="radio"
                name="access-route"
                value={option.route}
                checked={route === option.route}
                onChange={() => onRoute(option.route)}
              />
              <span>
                <span class="t-body-em" style={{ display: 'block' }}>
                  {option.title}
                </span>
                <span class="detail t-secondary">{option.detail}</span>
              </span>
              <span />
            </label>
          ))}
        </div>
        {note !== 'none' && ACCESS_NOTES[note] && (
          <div class="status-line" role="alert">
            <span class="status warn fade-in">
              <span class="status-dot" />
              {ACCESS_NOTES[note]}
            </span>
          </div>
        )}
        <div class="actions">
          <button type="button" class="btn btn-quiet" disabled={busy} onClick={onCopy}>
            Copy Messages to the Desktop instead
          </button>
          <button type="button" class="btn btn-primary" data-primary="" disabled={busy} onClick={primary}>
            Continue
          </button>
        </div>
      </div>
    </div>
  );
}

// ---- Switch ----------------------------------------------------------------

const SWITCH_STATUS = {
  waiting: 'Waiting for the switch…',
  notYet: 'The switch doesn’t seem to be on yet.',
  relaunch: 'Almost done. Relaunch Corvane to finish.',
  granted: 'All set',
};

export function SwitchScreen({ start, blocked, onGranted, onBack }) {
  const [status, setStatus] = useState(start);
  const granted = status === 'granted';
  const grantedRef = useRef(false);
  const onGrantedRef = useRef(onGranted);
  onGrantedRef.current = onGranted;

  const show = setStatus;

  useEffect(() => {
    let live = true;
    let periodicPending = false;
    let away = false;
    let grantTimer = null;

    const probe = async (kind) => {
      if (kind === 'periodic') {
        if (periodicPending) return;
        periodicPending = true;
      }
      let answer = null;
      try {
        answer = await bridge.tryAccess();
      } catch {
        answer = null;
      }
      if (kind === 'periodic') periodicPending = false;
      if (!live || grantedRef.current) return;
      if (readable(answer)) {
        grantedRef.current = true;
        show('granted');
        grantTimer = setTimeout(() => {
          if (live) onGrantedRef.current();
        }, 600);
      } else if (kind === 'return') {
        // The switch is on in System Settings, but only a new process sees it.
        show('relaunch');
      }
    };

    const markAway = () => {
      away = true;
    };
    const onFocus = () => {
      const wasAway = away;
      away = false;
      probe(wasAway ? 'return' : 'periodic');
    };
    const onVisibility = () => {
      if (document.visibilityState === 'hidden') {
        away = true;
      } else if (away) {
        away = false;
        probe('return');
      }
    };

    probe('periodic');
    const timer = setInterval(() => probe('periodic'), 1000);
    window.addEventListener('blur', markAway);
    window.addEventListener('focus', onFocus);
    document.addEventListener('visibilitychange', onVisibility);
    return () => {
      live = false;
      clearInterval(timer);
      clearTimeout(grantTimer);
      window.removeEventListener('blur', markAway);
      window.removeEventListener('focus', onFocus);
      document.removeEventListener('visibilitychange', onVisibility);
    };
  }, []);

  const primary = async () => {
    if (grantedRef.current) return;
    if (status === 'relaunch') {
      try {
        await bridge.setOnboardingState('awaiting-access');
      } catch {
        // Relaunch anyway; the switch screen comes back after the restart.
      }
      bridge.relaunchApp().catch(() => {});
    } else {
      bridge.openAccessSettings().catch(() => {});
    }
  };
  useEnterAction(primary, !blocked && !granted);

  return (
    <div class="wizard">
      <div class="wizard-col">
        <h1 class="t-title" tabIndex={-1}>Let Corvane read your Messages</h1>
        <p class="lede">
          Your messages stay on this Mac. macOS asks you to turn on one switch for Corvane, called Full Disk Access. It
          allows reading other files too, but Corvane only reads Messages, changes nothing, and sends nothing anywhere.
        </p>
        <div class="block how">
          <ol class="steps">
            <li>
              <span class="step-n">1.</span>
              <span>
                Click <b>Open System Settings</b>.
              </span>
            </li>
            <li>
              <span class="step-n">2.</span>
              <span>
                Turn on the switch next to <b>Corvane</b>. Your Mac will ask for Touch ID or your password.
              </span>
            </li>
            <li>
              <span class="step-n">3.</span>
              <span>
                Click <b>Quit &amp; Reopen</b> when your Mac asks. Corvane comes back on its own and carries on.
              </span>
            </li>
          </ol>
          <SwitchDrawing />
        </div>
        <div class="actions">
          <div class="status-slot" aria-live="polite">
            <span class={granted ? 'status granted fade-in' : 'status fade-in'} key={status}>
              <span class="status-dot" />
              {SWITCH_STATUS[status]}
            </span>
          </div>
          <div class="actions-group">
            <button type="button" class="btn btn-quiet" disabled={granted} onClick={onBack}>
              Back
            </button>
            <button type="button" class="btn btn-primary" data-primary="" disabled={granted} onClick={primary}>
              {status === 'relaunch' ? 'Relaunch Corvane' : 'Open System Settings'}
            </button>
          </div>
        </div>
        <p class="after-actions t-secondary">
          Don’t see Corvane in the list? Click the plus button, open Applications, and choose Corvane.
        </p>
      </div>
    </div>
  );
}

export function SwitchDrawing() {
  const ghost = (offset, width) => (
    <g class="sd-ghost">
      <rect class="sd-ghost-fill" x="12" y={offset + 8} width="20" height="20" rx="4.5" />
      <rect class="sd-ghost-fill" x="40" y={offset + 14.5} width={width} height="7" rx="3.5" />
      <rect class="sd-ghost-fill" x="166" y={offset + 7} width="38" height="22" rx="11" />
      <circle class="sd-knob-fill" cx="177" cy={offset + 18} r="9" />
    </g>
  );
  return (
    <svg class="switch-drawing" width="216" height="108" viewBox="0 0 216 108" aria-hidden="true" focusable="false">
      <rect class="sd-panel" x="0.5" y="0.5" width="215" height="107" />
      {ghost(0, 58)}
      {ghost(72, 44)}
      <line class="sd-rule" x1="12" y1="36.5" x2="204" y2="36.5" />
      <line class="sd-rule" x1="12" y1="72.5" x2="204" y2="72.5" />
      <g transform="translate(12 44)">
        <rect class="sd-mark-bg" x="0.25" y="0.25" width="19.5" height="19.5" rx="4.5" />
        <rect class="sd-ink" x="4" y="5.3" width="12" height="2.7" rx="0.4" />
        <rect class="sd-ink" x="4.7" y="8.6" width="10.6" height="6.4" rx="0.4" />
        <rect class="sd-accent" x="9.65" y="5.3" width="0.7" height="9.7" />
      </g>
      <text class="sd-name" x="40" y="58.5">
        Corvane
      </text>
      <rect class="sd-track" x="166" y="43" width="38" height="22" rx="11" />
      <rect class="sd-track-on" x="166" y="43" width="38" height="22" rx="11" />
      <circle class="sd-knob" cx="177" cy="54" r="9" />
    </svg>
  );
}

// ---- Copy ------------------------------------------------------------------

export function CopyScreen({ blocked, onBack, onReady }) {
  const [denied, setDenied] = useState(false);
  const [busy, setBusy] = useState(false);
  const busyRef = useRef(false);
  const live = useRef(true);
  useEffect(() => () => (live.current = false), []);

  const choose = async () => {
    if (busyRef.current) return;
    busyRef.current = true;
    setBusy(true);
    setDenied(false);
    let start = '';
    try {
      start = (await bridge.defaultOutputDir()) || '';
    } catch {
      start = '';
    }
    let folder = null;
    try {
      folder = await bridge.chooseFolder(start);
    } catch {
      folder = null;
    }
    if (!live.current) return;
    if (folder === null) {
      busyRef.current = false;
      setBusy(false);
      return;
    }
    let answer = null;
    try {
      answer = await bridge.setSourceFolder(folder);
    } catch {
      answer = null;
    }
    if (!live.current) return;
    if (readable(answer)) {
      onReady();
      return;
    }
    setDenied(true);
    busyRef.current = false;
    setBusy(false);
  };
  useEnterAction(choose, !blocked && !busy);

  return (
    <div class="wizard">
      <div class="wizard-col">
        <h1 class="t-title" tabIndex={-1}>Copy Messages to the Desktop first</h1>
        <p class="lede">Takes about a minute. Good if the switch is blocked by your work Mac’s settings.</p>
        <ol class="steps block">
          <li>
            <span class="step-n">1.</span>
            <span>
              In Finder, choose <b>Go</b> › <b>Go to Folder…</b>, type{' '}
              <b class="typed">~/Library/Messages</b>, and press <b>Return</b>.
            </span>
          </li>
          <li>
            <span class="step-n">2.</span>
            <span>
              Select <b>chat.db</b> and the two files beside it that start with the same name.
            </span>
          </li>
          <li>
            <span class="step-n">3.</span>
            <span>
              Choose <b>Edit</b> › <b>Copy 3 Items</b>.
            </span>
          </li>
          <li>
            <span class="step-n">4.</span>
            <span>
              Click <b>Desktop</b> in the Finder sidebar, then choose <b>Edit</b> › <b>Paste 3 Items</b>.
            </span>
          </li>
          <li>
            <span class="step-n">5.</span>
            <span>
              Come back to Corvane, click <b>Choose folder</b>, then <b>Open</b>.
            </span>
          </li>
        </ol>
        {denied && (
          <p class="denied fade-in" role="alert">
            macOS didn’t allow that. Try the switch instead.
          </p>
        )}
        <div class="actions">
          <button type="button" class="btn btn-quiet" onClick={onBack}>
            Back
          </button>
          <button type="button" class="btn btn-primary" data-primary="" disabled={busy} onClick={choose}>
            Choose folder
          </button>
        </div>
      </div>
    </div>
  );
}

// ---- Importing -------------------------------------------------------------

const IMPORT_PHASES = {
  snapshot: 'Making a safe copy…',
  read: 'Reading conversations…',
  index: 'Almost done…',
};

export function ImportingScreen({ phase, allSet }) {
  const [banner, setBanner] = useState(allSet ? 'in' : 'none');
  const bannerRef = useRef(banner);
  bannerRef.current = banner;
  useEffect(() => {
    if (allSet) {
      setBanner('in');
      return undefined;
    }
    if (bannerRef.current === 'none') return undefined;
    setBanner('out');
    const timer = setTimeout(() => setBanner('none'), 150);
    return () => clearTimeout(timer);
  }, [allSet]);

  return (
    <div class="wizard">
      <div class="wizard-col">
        <div class="banner-anchor" aria-live="polite">
          {banner !== 'none' && (
            <div class={`banner status granted ${banner === 'in' ? 'fade-in' : 'fade-out'}`}>
              <span class="status-dot" />
              All set.
            </div>
          )}
        </div>
        <h1 class="t-title" tabIndex={-1}>Reading your messages</h1>
        <p class="lede">This stays on your Mac.</p>
        <div class="block">
          <ProgressBar label="Reading your messages" />
          <p class="phase" aria-live="polite">
            {IMPORT_PHASES[phase] ?? ''}
          </p>
        </div>
      </div>
    </div>
  );
}

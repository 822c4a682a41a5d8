// The root view. It owns every piece of state that outlives a screen, decides
// which screen shows, runs the workflows that span screens (resuming
// onboarding, choosing the Messages folder, importing, refreshing, contact
// names, exporting, opening the result) and shows the problem sheet when one
// fails. No back-end error text is ever shown: each failure becomes a state.
import { useEffect, useRef, useState } from 'preact/hooks';
import * as bridge from './bridge.js';
import { ConversationsScreen } from './conversations.jsx';
import { exportRequest } from './exportbar.jsx';
import { DoneScreen, ExportingScreen, joinCrumbs } from './exporting.jsx';
import { systemZone } from './format.js';
import { Sheet, TitleBar, focusScreen } from './frame.jsx';
import { AccessScreen, CopyScreen, ImportingScreen, SourceScreen, SwitchScreen } from './onboarding.jsx';

const MESSAGES_PICKER_TITLE = 'Click Open to let Corvane read your Messages';

async function readableNow() {
  try {
    const answer = await bridge.tryAccess();
    return Boolean(answer && answer.readable);
  } catch {
    return false;
  }
}

async function storeOnboarding(state) {
  try {
    await bridge.setOnboardingState(state);
  } catch {
    // The flow goes on; at worst a relaunch starts at the source screen.
  }
}

export function App() {
  const [screen, setScreen] = useState('starting');
  const [route, setRoute] = useState('folder');
  const [accessNote, setAccessNote] = useState('none');
  const [choosingFolder, setChoosingFolder] = useState(false);
  const [switchStart, setSwitchStart] = useState('waiting');
  const [allSet, setAllSet] = useState(false);
  const [rows, setRows] = useState([]);
  const [macZone, setMacZone] = useState(systemZone);
  const [zone, setZone] = useState(systemZone);
  const [selected, setSelected] = useState(() => new Set());
  const [previewId, setPreviewId] = useState(null);
  const [range, setRange] = useState({ mode: 'all', from: '', to: '' });
  const [importPhase, setImportPhase] = useState('snapshot');
  const [exportProgress, setExportProgress] = useState({ phase: 'csv' });
  const [exportResult, setExportResult] = useState(null);
  const [problem, setProblem] = useState(null);
  const [names, setNames] = useState({ phase: 'idle', version: 0 });
  const [refresh, setRefresh] = useState({ phase: 'idle', newMessages: 0, version: 0, shown: 0 });
  const [exporting, setExporting] = useState(false);

  // Guards that are not shown. Refs, because the workflows read them across
  // awaits, where state from the starting render would be stale.
  const busy = useRef(false);
  const choosing = useRef(false);
  const namesLoading = useRef(false);
  const refreshing = useRef(false);
  const started = useRef(false);
  // The latest values for the workflows and the window-wide key handler.
  const latest = useRef({});
  latest.current = { rows, selected, range, zone, previewId, exportResult, screen, problem, exporting };

  const showAccess = (note) => {
    setAccessNote(note);
    setScreen('access');
  };

  const runImport = async (resumed = false) => {
    if (busy.current) return;
    busy.current = true;
    setProblem(null);
    setImportPhase('snapshot');
    setScreen('importing');
    setAllSet(resumed);
    let stop = null;
    try {
      stop = await bridge.onImportProgress((payload) => {
        if (payload && payload.phase) setImportPhase(payload.phase);
      });
      const summary = await bridge.importMessages();
      setRows(summary.conversations ?? []);
      const imported = summary.timezone || systemZone();
      setMacZone(imported);
      setZone(imported);
      setScreen('conversations');
    } catch {
      if (await readableNow()) {
        setScreen('source');
        setProblem({ kind: 'import' });
      } else {
        showAccess('none');
      }
    } finally {
      stop?.();
      setAllSet(false);
      busy.current = false;
    }
  };

  const importFresh = async () => {
    await storeOnboarding('none');
    runImport();
  };

  const goToSwitch = async (start) => {
    await storeOnboarding('awaiting-access');
    setSwitchStart(start);
    setScreen('switch');
  };

  const chooseMessagesFolder = async () => {
    if (choosing.current) return;
    choosing.current = true;
    setChoosingFolder(true);
    try {
      let start = '';
      try {
        start = (await bridge.defaultMessagesDir()) || '';
      } catch {
        start = '';
      }
      let folder = null;
      try {
        folder = await bridge.chooseFolder(start, MESSAGES_PICKER_TITLE);
      } catch {
        folder = null;
      }
      if (folder === null) {
        showAccess('none');
        return;
      }
      let answer = null;
      try {
        answer = await bridge.setSourceFolder(folder);
      } catch {
        answer = null;
      }
      if (answer && answer.readable) {
        await importFresh();
        return;
      }
      showAccess(answer && answer.exists === false ? 'notFound' : 'denied');
    } finally {
      choosing.current = false;
      setChoosingFolder(false);
    }
  };

  const continueFromSource = async () => {
    if (await readableNow()) runImport();
    else chooseMessagesFolder();
  };

  const runExport = async (outputDir) => {
    if (busy.current) return;
    busy.current = true;
    const { rows: currentRows, selected: currentSelected, range: currentRange, zone: currentZone } = latest.current;
    const request = exportRequest({
      rows: currentRows,
      selected: currentSelected,
      range: currentRange,
      zone: currentZone,
      outputDir,
    });
    setExportProgress({ phase: 'csv' });
    setExporting(true);
    setScreen('exporting');
    let stop = null;
    try {
      stop = await bridge.onExportProgress((payload) => setExportProgress(payload ?? {}));
      const result = await bridge.exportMessages(request);
      setExportResult(result);
      setScreen('done');
    } catch {
      setScreen('conversations');
      setProblem({ kind: 'export' });
    } finally {
      stop?.();
      busy.current = false;
      setExporting(false);
    }
  };

  const chooseOutputAndExport = async () => {
    if (latest.current.selected.size === 0) return;
    let start = '';
    try {
      start = (await bridge.defaultOutputDir()) || '';
    } catch {
      start = '';
    }
    let folder;
    try {
      folder = await bridge.chooseFolder(start);
    } catch {
      // No export started: say what did fail, and stay on this screen.
      setProblem({ kind: 'chooser' });
      return;
    }
    if (folder === null) return;
    runExport(folder);
  };

  const openExportFolder = async () => {
    const result = latest.current.exportResult;
    if (!result) return;
    try {
      await bridge.openFolder(result.folder);
    } catch {
      setProblem({ kind: 'openFolder', crumbs: joinCrumbs(result.folderCrumbs) });
    }
  };

  const relist = async () => {
    try {
      const listed = await bridge.listConversations();
      if (Array.isArray(listed) && listed.length > 0) setRows(listed);
    } catch {
      // The rows stay as they were.
    }
  };

  const exportAnother = async () => {
    await relist();
    setScreen('conversations');
  };

  const refreshConversations = async () => {
    if (refreshing.current || busy.current) return;
    refreshing.current = true;
    setRefresh((state) => ({ ...state, phase: 'running' }));
    try {
      const answer = await bridge.refreshMessages();
      const fresh = answer.conversations ?? [];
      const ids = new Set(fresh.map((row) => row.id));
      setRows(fresh);
      setSelected((current) => ([...current].every((id) => ids.has(id)) ? current : new Set([...current].filter((id) => ids.has(id)))));
      setPreviewId((current) => (current !== null && ids.has(current) ? current : null));
      setRefresh((state) => ({
        phase: 'done',
        newMessages: answer.newMessages ?? 0,
        version: state.version + 1,
        shown: state.shown + 1,
      }));
    } catch {
      setRefresh((state) => ({ ...state, phase: 'failed', shown: state.shown + 1 }));
    } finally {
      refreshing.current = false;
    }
  };

  const loadNames = async () => {
    if (namesLoading.current) return;
    namesLoading.current = true;
    setNames((state) => ({ ...state, phase: 'looking' }));
    let status = 'unavailable';
    try {
      status = (await bridge.loadContactNames())?.status ?? 'unavailable';
    } catch {
      status = 'unavailable';
    }
    if (status === 'ok') {
      await relist();
      setNames((state) => ({ phase: 'loaded', version: state.version + 1 }));
    } else {
      setNames((state) => ({ ...state, phase: status === 'denied' ? 'denied' : 'unavailable' }));
    }
    namesLoading.current = false;
  };

  // Start-up: resume onboarding once.
  useEffect(() => {
    if (started.current) return;
    started.current = true;
    (async () => {
      let state = 'none';
      try {
        state = await bridge.getOnboardingState();
      } catch {
        state = 'none';
      }
      if (state !== 'awaiting-access') {
        setScreen('source');
        return;
      }
      // The user was sent to System Settings before this launch.
      if (await readableNow()) {
        await storeOnboarding('none');
        runImport(true);
      } else {
        setSwitchStart('notYet');
        setScreen('switch');
      }
    })();
  }, []);

  // Each new screen takes the focus (its heading or first control), since the
  // control that held it went with the old screen. Under a problem sheet the
  // sheet holds it and gives it back when it closes.
  const mainRef = useRef(null);
  useEffect(() => {
    if (latest.current.problem) return;
    focusScreen(mainRef.current);
  }, [screen]);

  // The banner lasts at most 2 s, even during a long import.
  useEffect(() => {
    if (!allSet) return undefined;
    const timer = setTimeout(() => setAllSet(false), 2000);
    return () => clearTimeout(timer);
  }, [allSet]);

  // A finished refresh shows its result for 4 s; a newer one restarts it.
  useEffect(() => {
    if (refresh.phase !== 'done' && refresh.phase !== 'failed') return undefined;
    const timer = setTimeout(() => setRefresh((state) => ({ ...state, phase: 'idle' })), 4000);
    return () => clearTimeout(timer);
  }, [refresh.shown]);

  // Command-R refreshes the conversations and never reloads the page.
  useEffect(() => {
    const onKey = (event) => {
      if (!event.metaKey || event.altKey || event.ctrlKey || (event.key !== 'r' && event.key !== 'R')) return;
      event.preventDefault();
      const now = latest.current;
      if (event.shiftKey || event.repeat || event.isComposing) return;
      if (now.screen !== 'conversations' || now.problem || now.exporting) return;
      refreshConversations();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  const blocked = problem !== null;
  let content = null;
  switch (screen) {
    case 'source':
      content = <SourceScreen blocked={blocked} onContinue={continueFromSource} />;
      break;
    case 'access':
      content = (
        <AccessScreen
          route={route}
          onRoute={setRoute}
          note={accessNote}
          busy={choosingFolder}
          blocked={blocked}
          onChooseFolder={chooseMessagesFolder}
          onSwitch={() => goToSwitch('waiting')}
          onCopy={() => setScreen('copy')}
        />
      );
      break;
    case 'switch':
      content = (
        <SwitchScreen
          key={switchStart}
          start={switchStart}
          blocked={blocked}
          onGranted={importFresh}
          onBack={() => {
            storeOnboarding('none');
            showAccess('none');
          }}
        />
      );
      break;
    case 'copy':
      content = <CopyScreen blocked={blocked} onBack={() => showAccess('none')} onReady={importFresh} />;
      break;
    case 'importing':
      content = <ImportingScreen phase={importPhase} allSet={allSet} />;
      break;
    case 'conversations':
      content = (
        <ConversationsScreen
          rows={rows}
          macZone={macZone}
          zone={zone}
          onZone={setZone}
          selected={selected}
          onSelected={setSelected}
          previewId={previewId}
          onPreviewId={setPreviewId}
          range={range}
          onRange={setRange}
          onExport={chooseOutputAndExport}
          names={names}
          onShowNames={loadNames}
          onOpenContactsSettings={() => bridge.openContactsSettings().catch(() => {})}
          refresh={refresh}
          canRefresh={!exporting}
          onRefresh={refreshConversations}
        />
      );
      break;
    case 'exporting':
      content = <ExportingScreen progress={exportProgress} />;
      break;
    case 'done':
      content = exportResult ? (
        <DoneScreen
          result={exportResult}
          blocked={blocked}
          onOpenFolder={openExportFolder}
          onExportAnother={exportAnother}
        />
      ) : null;
      break;
    default:
      content = null;
  }

  return (
    <>
      <TitleBar />
      <main inert={blocked || undefined} ref={mainRef}>
        {content}
      </main>
      {problem && <ProblemSheet problem={problem} onClose={() => setProblem(null)} onRetry={() => runImport()} />}
    </>
  );
}

export function ProblemSheet({ problem, onClose, onRetry }) {
  if (problem.kind === 'import') {
    return (
      <Sheet
        title="Corvane couldn’t finish reading your messages."
        onClose={onClose}
        actions={
          <button type="button" class="btn btn-primary" data-autofocus="" onClick={onRetry}>
            Try Again
          </button>
        }
      >
        <p>Nothing was changed. Try again in a moment.</p>
      </Sheet>
    );
  }
  const ok = (
    <button type="button" class="btn btn-secondary" data-autofocus="" onClick={onClose}>
      OK
    </button>
  );
  if (problem.kind === 'export') {
    return (
      <Sheet title="The export didn’t finish." onClose={onClose} actions={ok}>
        <p>Your messages weren’t changed. Try again, or choose a different folder.</p>
      </Sheet>
    );
  }
  if (problem.kind === 'chooser') {
    return (
      <Sheet title="Corvane couldn’t show the folder window." onClose={onClose} actions={ok}>
        <p>No export was started. Choose Export… to try again.</p>
      </Sheet>
    );
  }
  return (
    <Sheet title="Corvane couldn’t open the folder." onClose={onClose} actions={ok}>
      <p>{problem.crumbs ? `Look for it in Finder: ${problem.crumbs}.` : 'Look for it in Finder.'}</p>
    </Sheet>
  );
}

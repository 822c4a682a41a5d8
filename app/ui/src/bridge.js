// The front end's only road to the back end. One bridge object is made the
// first time a screen needs the back end and then shared; screens call the
// free operations below, never the shell's client modules.
//
// The client modules are loaded on first use, not at page start, so the
// page costs nothing until it talks to the back end. If loading them fails
// the failed bridge stays in place and every later call fails the same way.

let pending = null;

function makeBridge(core, event, dialog) {
  const { invoke } = core;
  const subscribe = async (name, handler) => {
    const stop = await event.listen(name, (envelope) => handler(envelope.payload));
    return () => {
      Promise.resolve(stop()).catch(() => {});
    };
  };
  return {
    tryAccess: () => invoke('try_access'),
    setSourceFolder: (path) => invoke('set_source_folder', { path }),
    openAccessSettings: () => invoke('open_access_settings'),
    relaunchApp: () => invoke('relaunch_app'),
    getOnboardingState: () => invoke('get_onboarding_state'),
    setOnboardingState: (state) => invoke('set_onboarding_state', { state }),
    defaultMessagesDir: async () => {
      try {
        return await invoke('default_messages_dir');
      } catch {
        // The same default folder, computed on the page's side.
        const path = await import('../client/path.js');
        return path.join(await path.homeDir(), 'Library', 'Messages');
      }
    },
    defaultOutputDir: () => invoke('default_output_dir'),
    chooseFolder: async (startFolder, title) => {
      const options = { directory: true, multiple: false };
      if (startFolder) options.defaultPath = startFolder;
      if (title) options.title = title;
      const answer = await dialog.open(options);
      return typeof answer === 'string' && answer !== '' ? answer : null;
    },
    importMessages: () => invoke('import_messages'),
    onImportProgress: (handler) => subscribe('import-progress', handler),
    listConversations: () => invoke('list_conversations'),
    refreshMessages: () => invoke('refresh_messages'),
    loadContactNames: () => invoke('load_contact_names'),
    openContactsSettings: () => invoke('open_contacts_settings'),
    previewConversation: (id, limit) => invoke('preview_conversation', { id, limit }),
    exportMessages: (request) => invoke('export_messages', { request }),
    onExportProgress: (handler) => subscribe('export-progress', handler),
    openFolder: (path) => invoke('open_folder', { path }),
  };
}

export function getBridge() {
  if (!pending) {
    pending = Promise.all([
      import('../client/core.js'),
      import('../client/event.js'),
      import('../client/dialog.js'),
    ]).then(([core, event, dialog]) => makeBridge(core, event, dialog));
  }
  return pending;
}

const call =
  (member) =>
  async (...args) =>
    (await getBridge())[member](...args);

export const tryAccess = call('tryAccess');
export const setSourceFolder = call('setSourceFolder');
export const openAccessSettings = call('openAccessSettings');
export const relaunchApp = call('relaunchApp');
export const getOnboardingState = call('getOnboardingState');
export const setOnboardingState = call('setOnboardingState');
export const defaultMessagesDir = call('defaultMessagesDir');
export const defaultOutputDir = call('defaultOutputDir');
export const chooseFolder = call('chooseFolder');
export const importMessages = call('importMessages');
export const onImportProgress = call('onImportProgress');
export const listConversations = call('listConversations');
export const refreshMessages = call('refreshMessages');
export const loadContactNames = call('loadContactNames');
export const openContactsSettings = call('openContactsSettings');
export const previewConversation = call('previewConversation');
export const exportMessages = call('exportMessages');
export const onExportProgress = call('onExportProgress');
export const openFolder = call('openFolder');

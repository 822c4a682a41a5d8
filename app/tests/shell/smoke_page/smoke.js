// Drives the real window from its page: a command of the back end, an event
// from the back end, the shell's refusals, and the policy. The results go
// back to the smoke program through its `smoke_done` command.
const status = document.getElementById('status');
const settle = (promise) => promise.then((value) => ({ value }), (error) => ({ error }));

// An inline script must not run under the policy.
window.inlineRan = false;
const inline = document.createElement('script');
inline.textContent = 'window.inlineRan = true;';
document.head.append(inline);

const { invoke } = await import('/client/core.js');
const { listen } = await import('/client/event.js');
const { homeDir, join } = await import('/client/path.js');

const results = {};
results.version = await settle(invoke('app_version'));
let stop;
const event = new Promise((resolve) => {
  stop = listen('smoke-ping', (e) => resolve(e));
});
await stop;
await invoke('smoke_ping', { payload: { phase: 'snapshot' } });
results.event = await event;
results.unknown = await settle(invoke('app_version '));
results.save = await settle(invoke('plugin:dialog|save', {}));
results.version_plugin = await settle(invoke('plugin:app|version', {}));
results.home = await settle(homeDir());
results.join = await settle(join('/home/someone', 'Library', 'Messages'));
results.inlineRan = window.inlineRan;
try {
  localStorage.setItem('cv-theme', 'dark');
  results.storage = localStorage.getItem('cv-theme');
} catch (error) {
  results.storage = String(error);
}
status.textContent = `Corvane ${results.version.value}: event ${results.event.payload.phase}`;
await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
await invoke('smoke_done', { results });

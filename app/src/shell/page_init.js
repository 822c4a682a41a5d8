// Runs at the start of every page of the Corvane window, before the page's
// own scripts. It gives the page's drag-region attribute its meaning: a press
// on an element inside `[data-corvane-drag-region]` that does not start on a
// link, button or form control moves the window once the pointer moves, and
// a double click without movement toggles the maximised state.
(() => {
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.corvane;
  if (!handler) return;
  const call = (cmd) => handler.postMessage(JSON.stringify({ cmd, args: {} })).catch(() => {});
  const controls = 'a, button, input, select, textarea, label, option, [role="button"], [contenteditable=""], [contenteditable="true"]';
  let press = null;
  document.addEventListener('mousedown', (event) => {
    press = null;
    if (event.button !== 0) return;
    const target = event.target instanceof Element ? event.target : null;
    if (!target || !target.closest('[data-corvane-drag-region]') || target.closest(controls)) return;
    if (event.detail === 2) {
      call('plugin:window|internal_toggle_maximize');
    } else {
      press = { x: event.screenX, y: event.screenY };
    }
    event.preventDefault();
  }, true);
  document.addEventListener('mousemove', (event) => {
    if (!press || (event.buttons & 1) === 0) return;
    if (Math.abs(event.screenX - press.x) + Math.abs(event.screenY - press.y) < 3) return;
    press = null;
    call('plugin:window|start_dragging');
  }, true);
  document.addEventListener('mouseup', () => { press = null; }, true);
})();

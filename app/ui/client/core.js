// Command invocation for the Corvane window (and for the loopback test
// bridge, which serves the same page over HTTP).
//
// `invoke(cmd, args)` sends one call and settles once: it resolves with the
// command's decoded JSON result and rejects with exactly the value the back
// end rejected with (for Corvane's commands, the user-facing sentence as a
// string). In the window a call goes through the shell's script message
// handler; without it (in a browser, through the bridge) it is a POST of the
// arguments to `/ipc/<cmd>` on the page's own origin.
//
// The hub below is the page's end of the events: the window evaluates
// `window.__corvaneHub.dispatch({event, payload})` for each event, the bridge
// streams the same records; event.js registers the listeners.

const handler = () => window.webkit?.messageHandlers?.corvane;

export function inWindow() {
  return Boolean(handler());
}

async function send(cmd, args) {
  const h = handler();
  if (h) return h.postMessage(JSON.stringify({ cmd, args }));
  const response = await fetch(`/ipc/${encodeURIComponent(cmd)}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(args),
  });
  if (!response.ok) throw `the bridge refused the call (${response.status})`;
  return response.text();
}

export async function invoke(cmd, args = {}) {
  const answer = JSON.parse(await send(cmd, args));
  if (answer.ok) return answer.value;
  throw answer.error;
}

let nextCallback = 1;
const callbacks = new Map();

// Registers a function the shell may call back by number; `once` removes it
// after its first call.
export function transformCallback(callback, once = false) {
  const id = nextCallback++;
  callbacks.set(id, (value) => {
    if (once) callbacks.delete(id);
    return callback?.(value);
  });
  return id;
}

export function unregisterCallback(id) {
  callbacks.delete(id);
}

// The listeners of each event: event name -> Map(eventId -> callback id).
const listeners = new Map();
let stream = null;

const hub = {
  dispatch(message) {
    const ids = listeners.get(message.event);
    if (!ids) return;
    for (const [eventId, callbackId] of [...ids]) {
      callbacks.get(callbackId)?.({ event: message.event, id: eventId, payload: message.payload });
    }
  },
  add(event, eventId, callbackId) {
    if (!listeners.has(event)) listeners.set(event, new Map());
    listeners.get(event).set(eventId, callbackId);
  },
  remove(event, eventId) {
    const ids = listeners.get(event);
    if (!ids) return;
    unregisterCallback(ids.get(eventId));
    ids.delete(eventId);
    if (ids.size === 0) listeners.delete(event);
  },
  // Resolves once events can arrive. The window delivers them by script; the
  // bridge by a stream that must be open before the listener counts as set.
  ready() {
    if (inWindow()) return Promise.resolve();
    if (!stream) {
      stream = new Promise((resolve, reject) => {
        const source = new EventSource('/events');
        source.onmessage = (e) => hub.dispatch(JSON.parse(e.data));
        source.onopen = () => resolve(source);
        source.onerror = () => {
          if (source.readyState === EventSource.CLOSED) {
            stream = null;
            reject('the event stream could not be opened');
          }
        };
      });
    }
    return stream;
  },
};

// The window's events are delivered to this hub by name, so there is exactly one.
if (!window.__corvaneHub) {
  Object.defineProperty(window, '__corvaneHub', { value: hub, configurable: false, writable: false });
}

export const eventHub = hub;

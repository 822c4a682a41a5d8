// Events from the back end ("import-progress", "export-progress", ...).
//
// `listen(event, handler)` resolves, once the listener is registered with
// the shell, to a function that stops listening. The handler receives the
// event envelope `{event, id, payload}`.
import { eventHub, invoke, transformCallback, unregisterCallback } from './core.js';

export async function listen(event, handler) {
  await eventHub.ready();
  const callbackId = transformCallback(handler);
  let eventId;
  try {
    eventId = await invoke('plugin:event|listen', { event, handler: callbackId });
  } catch (error) {
    unregisterCallback(callbackId);
    throw error;
  }
  eventHub.add(event, eventId, callbackId);
  return async () => {
    eventHub.remove(event, eventId);
    await invoke('plugin:event|unlisten', { event, eventId });
  };
}

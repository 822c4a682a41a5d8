// The native folder picker.
//
// `open({directory: true, multiple: false, defaultPath, title})` resolves to
// the chosen folder's path, or null when the user cancels. Only a single
// folder can be chosen.
import { invoke } from './core.js';

export async function open(options = {}) {
  return invoke('plugin:dialog|open', { options });
}

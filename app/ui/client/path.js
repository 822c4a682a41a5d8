// Path operations of the shell: the home folder and joining path parts.
import { invoke } from './core.js';

export async function homeDir() {
  return invoke('plugin:path|resolve_directory', { directory: 'home' });
}

export async function join(...paths) {
  return invoke('plugin:path|join', { paths });
}

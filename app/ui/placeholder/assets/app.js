// The pages embedded when the front end is not built (no node_modules): the title band, the version the back end
// reports, and the folder picker. It loads the shell's client modules on
// first use, as the front end does.
const root = document.getElementById('root');

const band = document.createElement('div');
band.className = 'titlebar';
band.setAttribute('data-corvane-drag-region', '');
root.append(band);

const main = document.createElement('main');
main.className = 'wizard';
const title = document.createElement('h1');
title.textContent = 'Corvane';
const line = document.createElement('p');
line.className = 'lede';
line.textContent = 'Connecting…';
const button = document.createElement('button');
button.className = 'btn btn-secondary';
button.textContent = 'Choose a folder…';
const chosen = document.createElement('p');
chosen.className = 'hint';
main.append(title, line, button, chosen);
root.append(main);

const core = import('/client/core.js');

core
  .then(({ invoke }) => invoke('app_version'))
  .then((version) => {
    line.textContent = `Version ${version}. The front end is on its way.`;
  })
  .catch((error) => {
    line.textContent = `The back end did not answer: ${error}`;
  });

button.addEventListener('click', async () => {
  try {
    const { open } = await import('/client/dialog.js');
    const folder = await open({ directory: true, multiple: false, title: 'Choose a folder' });
    chosen.textContent = folder ?? 'No folder chosen.';
  } catch (error) {
    chosen.textContent = `The folder picker failed: ${error}`;
  }
});

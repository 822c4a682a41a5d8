// Page start-up, in this order: the focus recorder, the stored colour theme
// (without a fade), the context-menu rule, then the root view.
import { render } from 'preact';
import { App } from './app.jsx';
import { installContextMenuRule, installFocusRecorder, startTheme } from './frame.jsx';
import './styles.css';

installFocusRecorder();
startTheme();
installContextMenuRule();
render(<App />, document.getElementById('root'));

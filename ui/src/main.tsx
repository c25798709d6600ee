// The shared look first, so each component's own rules come after it.
import './style.css';

import { render } from 'preact';

import { App } from './app/App';
import { applyStoredPageTheme } from './state/theme';

// index.html's bootstrap has set data-theme already; this also stores the value in its normal form.
applyStoredPageTheme();

const root = document.getElementById('root');
if (root) render(<App />, root);

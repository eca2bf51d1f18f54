// The page's voice for screen readers: one polite live region for what happened.
import { el } from './shell.js';

let alternate = false;

// A trailing no-break space on every other message makes a repeated message a change, so it
// is read again.
export function announce(text) {
  alternate = !alternate;
  el.announcer.textContent = text + (alternate ? '\u00A0' : '');
}

// The page's voice for screen readers: one polite live region for what happened, one alert for
// what went wrong.
import { el } from './shell.js';

let alternate = false;

// A trailing no-break space on every other message makes a repeated message a change, so it
// is read again.
function say(region, text) {
  alternate = !alternate;
  region.textContent = text + (alternate ? '\u00A0' : '');
}

export function announce(text) { say(el.announcer, text); }
export function announceError(text) { say(el.alerter, text); }

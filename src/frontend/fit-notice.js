// The notice beside Apply after a layout was fitted to the chosen phone: which apps of the
// layout the phone lacks (left out) and which apps of the phone's own it added. It goes when
// another layout is loaded.
import { createTextElement, el, hide, show } from './shell.js';

let noticeBase = null;

function names(list) {
  return Array.isArray(list) ? list.filter((name) => typeof name === 'string') : [];
}

function apps(count) { return count + (count === 1 ? ' app' : ' apps'); }

// The notice's lines for a fit answer ({leftOut, added, addedToFolder}) onto the phone called `phoneName`.
function fitNoticeLines(fitted, phoneName) {
  const leftOut = names(fitted.leftOut);
  const added = names(fitted.added);
  const lines = [];
  if (leftOut.length > 0) {
    lines.push(apps(leftOut.length) + ' of this layout ' + (leftOut.length === 1 ? 'is' : 'are') + ' not on ' + phoneName +
      ' and will be left out: ' + leftOut.join(', '));
  }
  if (added.length > 0) {
    const where = fitted.addedToFolder ? 'in the folder "Other apps" on its last page' : 'after its last page';
    lines.push(apps(added.length) + ' of ' + phoneName + ' that this layout does not place will be kept ' + where + ': ' +
      added.join(', '));
  }
  if (lines.length === 0) lines.push('Every app of this layout is on ' + phoneName + '.');
  return lines;
}

export function showFitNotice(store, fitted, phoneName) {
  el['fit-notice-list'].replaceChildren(...fitNoticeLines(fitted, phoneName).map((line) => createTextElement('li', 'fit-line', line)));
  noticeBase = store.base;
  show(el['fit-notice']);
}

// On every change of the store: a layout loaded since the fit takes the notice away.
export function refreshFitNotice(store) {
  if (noticeBase !== null && store.base !== noticeBase) {
    noticeBase = null;
    hide(el['fit-notice']);
  }
}

export function bindFitNotice() {
  el['fit-notice-dismiss'].addEventListener('click', () => hide(el['fit-notice']));
}

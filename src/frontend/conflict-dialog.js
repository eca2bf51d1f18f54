// The choice offered when the phone's home screen changed since the edits started from it: keep
// the edits and take the phone's changes, load the phone's layout (after a confirm, since the
// edits are lost), or cancel. Answers 'keep', 'load' or 'cancel'.
import { createTextElement, el, hide, show } from './shell.js';

let settle = null;

function showStep(confirming) {
  el['conflict-choices'].classList.toggle('hidden', confirming);
  el['conflict-confirm'].classList.toggle('hidden', !confirming);
  (confirming ? el['conflict-load-confirm'] : el['conflict-keep']).focus();
}

function finish(choice) {
  hide(el['conflict-modal']);
  el['btn-apply'].focus();
  const answer = settle;
  settle = null;
  if (answer) answer(choice);
}

// `changes`: what the phone changed, as summarizeChanges words it.
export function askAboutConflict(changes) {
  const rows = changes.map((change) => createTextElement('li', `change-row change-${change.action}`, change.text));
  el['conflict-list'].replaceChildren(...rows);
  el['conflict-list'].classList.toggle('hidden', rows.length === 0);
  show(el['conflict-modal']);
  showStep(false);
  return new Promise((resolve) => { settle = resolve; });
}

export function bindConflictDialog() {
  el['conflict-keep'].addEventListener('click', () => finish('keep'));
  el['conflict-load'].addEventListener('click', () => showStep(true));
  el['conflict-load-confirm'].addEventListener('click', () => finish('load'));
  el['conflict-back'].addEventListener('click', () => showStep(false));
  el['conflict-cancel'].addEventListener('click', () => finish('cancel'));
  el['conflict-modal'].addEventListener('keydown', (event) => {
    if (event.key === 'Escape' && settle) {
      event.preventDefault();
      finish('cancel');
    }
  });
}

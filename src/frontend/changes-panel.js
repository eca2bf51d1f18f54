// The count of changes beside "Apply to iPhone" and the "Changes" list it opens: what the edited
// layout changes against the layout it started from, redrawn on every change of the store.
import { summarizeChanges } from './changes.js';
import { createTextElement, el, hide, isShown, show } from './shell.js';

let changes = [];

function renderList() {
  const rows = changes.map((change) => createTextElement('li', `change-row change-${change.action}`, change.text));
  if (rows.length === 0) rows.push(createTextElement('li', 'changes-note', 'No changes yet'));
  el['changes-list'].replaceChildren(...rows);
}

export function refreshChanges(store) {
  changes = store.layout && store.base ? summarizeChanges(store.base, store.raw) : [];
  el['changes-count'].textContent = String(changes.length);
  el['btn-changes'].classList.toggle('has-changes', changes.length > 0);
  if (isShown(el['changes-menu'])) renderList();
}

export function bindChangesPanel() {
  el['btn-changes'].addEventListener('click', () => {
    if (isShown(el['changes-menu'])) {
      hide(el['changes-menu']);
      return;
    }
    renderList();
    show(el['changes-menu']);
  });
  document.addEventListener('click', (event) => {
    if (event.target.isConnected && !el['changes-dropdown'].contains(event.target)) hide(el['changes-menu']);
  });
}

// The App List as a listbox: one Tab stop, the arrow keys, Home and End moving the focus, Enter
// or Space choosing a row as a click does, and the focus kept on its row when the list redraws.
import { el } from './shell.js';

const ROWS = '.app-list-row';
let focusedKey = null;

function rows() {
  return Array.from(el['app-list-items'].querySelectorAll(ROWS));
}

function makeStop(row) {
  for (const other of rows()) other.tabIndex = other === row ? 0 : -1;
}

// After a redraw: the row that had the focus gets it back, else the first row is the Tab stop.
function afterRedraw() {
  const list = rows();
  if (list.length === 0) return;
  const same = focusedKey !== null ? list.find((row) => row.dataset.key === focusedKey) : null;
  makeStop(same || list.find((row) => row.getAttribute('aria-selected') === 'true') || list[0]);
  if (same && !el['app-list-items'].contains(document.activeElement) && document.activeElement === document.body) same.focus();
}

function onKey(event) {
  const row = event.target instanceof Element ? event.target.closest(ROWS) : null;
  if (!row) return;
  const list = rows();
  const index = list.indexOf(row);
  const next = { ArrowDown: list[index + 1], ArrowUp: list[index - 1], Home: list[0], End: list[list.length - 1] }[event.key];
  if (event.key === 'Enter' || event.key === ' ') {
    event.preventDefault();
    row.click();
  } else if (next) {
    event.preventDefault();
    makeStop(next);
    next.focus();
  }
}

export function bindAppListFocus() {
  const items = el['app-list-items'];
  items.setAttribute('role', 'listbox');
  items.setAttribute('aria-label', 'All apps');
  items.addEventListener('keydown', onKey);
  items.addEventListener('focusin', (event) => {
    const row = event.target instanceof Element ? event.target.closest(ROWS) : null;
    focusedKey = row ? row.dataset.key : null;
    if (row) makeStop(row);
  });
  items.addEventListener('focusout', (event) => {
    if (!items.contains(event.relatedTarget) && event.relatedTarget !== null) focusedKey = null;
  });
  new MutationObserver(afterRedraw).observe(items, { childList: true });
}

// The menu of moves on every tile, opened by Shift+F10, the Menu key, a right-click or the tile's
// ⋯ button. It follows the menu pattern: arrow keys, Home and End choose, Enter or Space takes,
// Escape goes back (to the list before, then to the tile). A move is said in the live region and
// the focus follows the moved tile.
import { announce } from './announcer.js';
import { focusAfterRedraw, focusTile, placeOfTile, tileAt } from './grid-focus.js';
import { appNamesByBundle, itemAt } from './items.js';
import { outcome } from './key-moves.js';
import { menuMoves } from './move-menu.js';
import { createButton, el, hide, isShown, show } from './shell.js';
import { describePlace, shortName } from './tile-names.js';

// The open menu: the place of its tile and the lists of entries shown, the last one on top.
let open = null;

function items() {
  return Array.from(el['move-menu'].querySelectorAll('[role="menuitem"]'));
}

function drawEntries(entries) {
  const buttons = entries.map((entry, index) => {
    const button = createButton(entry.label, '', 'move-menu-item');
    button.setAttribute('role', 'menuitem');
    button.tabIndex = -1;
    button.dataset.index = index;
    if (entry.entries) button.setAttribute('aria-haspopup', 'menu');
    return button;
  });
  el['move-menu'].replaceChildren(...buttons);
  if (buttons.length > 0) buttons[0].focus();
}

function placeMenu(tile) {
  const menu = el['move-menu'];
  const rect = tile.getBoundingClientRect();
  menu.style.left = '0px';
  menu.style.top = '0px';
  const width = menu.offsetWidth;
  const height = menu.offsetHeight;
  const left = Math.max(4, Math.min(rect.right + 4, window.innerWidth - width - 4));
  const top = Math.max(4, Math.min(rect.top, window.innerHeight - height - 4));
  menu.style.left = left + 'px';
  menu.style.top = top + 'px';
}

function openMenu(ui, tile) {
  const reason = ui.busy();
  if (reason) {
    announce(reason);
    return;
  }
  const place = placeOfTile(tile);
  const entries = place ? menuMoves(ui.store.raw, place) : [];
  if (entries.length === 0) return;
  open = { place, levels: [entries] };
  // Inside the folder window the menu must sit in the dialog, or the dialog would hide it.
  (tile.closest('.modal-frame') || document.body).appendChild(el['move-menu']);
  const name = shortName(itemAt(ui.store.raw, place), appNamesByBundle(ui.store.raw));
  el['move-menu'].setAttribute('aria-label', 'Moves for ' + name);
  show(el['move-menu']);
  drawEntries(entries);
  placeMenu(tile);
}

function closeMenu(backToTile) {
  if (!open) return;
  const { place } = open;
  open = null;
  hide(el['move-menu']);
  const tile = backToTile && tileAt(place);
  if (tile) focusTile(tile);
}

function runMove(ui, place, entry) {
  const { store } = ui;
  const reason = ui.busy();
  const name = shortName(itemAt(store.raw, place), appNamesByBundle(store.raw));
  const result = reason ? null : outcome(store.raw, place, entry.edit);
  if (!result) {
    closeMenu(true);
    announce(reason || entry.refusal);
    return;
  }
  closeMenu(false);
  focusAfterRedraw(result.place);
  if (store.edit(entry.edit)) announce(name + ' moved to ' + describePlace(result.raw, result.place));
  else {
    focusAfterRedraw(null);
    focusTile(tileAt(place));
    announce(entry.refusal);
  }
}

function activate(ui, index) {
  const entry = open.levels[open.levels.length - 1][index];
  if (!entry) return;
  if (entry.entries) {
    open.levels.push(entry.entries);
    drawEntries(entry.entries);
  } else if (entry.action) {
    const { place } = open;
    closeMenu(false);
    ui.act(entry.action, place);
  } else {
    runMove(ui, open.place, entry);
  }
}

function onMenuKey(ui, event) {
  const list = items();
  const index = list.indexOf(document.activeElement);
  const focusAt = (i) => list[(i + list.length) % list.length].focus();
  switch (event.key) {
    case 'ArrowDown': focusAt(index + 1); break;
    case 'ArrowUp': focusAt(index - 1); break;
    case 'Home': focusAt(0); break;
    case 'End': focusAt(list.length - 1); break;
    case 'Enter': case ' ': activate(ui, index); break;
    case 'Escape':
    case 'ArrowLeft':
      if (open.levels.length > 1) {
        open.levels.pop();
        drawEntries(open.levels[open.levels.length - 1]);
      } else if (event.key === 'Escape') {
        closeMenu(true);
      }
      break;
    case 'Tab': closeMenu(true); return;
    default: return;
  }
  event.preventDefault();
  event.stopPropagation();
}

const isMenuKey = (event) => (event.shiftKey && event.key === 'F10') || event.key === 'ContextMenu';

export function bindTileMenu(ui) {
  const menu = el['move-menu'];
  menu.addEventListener('keydown', (event) => onMenuKey(ui, event));
  menu.addEventListener('click', (event) => {
    const item = event.target instanceof Element ? event.target.closest('[role="menuitem"]') : null;
    if (item) activate(ui, Number(item.dataset.index));
  });
  document.addEventListener('keydown', (event) => {
    const tile = event.target instanceof Element ? event.target.closest('.grid-item[tabindex]') : null;
    if (!tile || !isMenuKey(event)) return;
    event.preventDefault();
    openMenu(ui, tile);
  });
  // Taken before the tile's own click handlers, so that the ⋯ button never opens a folder.
  document.addEventListener('click', (event) => {
    const button = event.target instanceof Element ? event.target.closest('.tile-menu-btn') : null;
    if (!button) return;
    event.stopPropagation();
    openMenu(ui, button.closest('.grid-item'));
  }, true);
  document.addEventListener('contextmenu', (event) => {
    const tile = event.target instanceof Element ? event.target.closest('.grid-item[tabindex]') : null;
    if (!tile) return;
    event.preventDefault();
    openMenu(ui, tile);
  });
  document.addEventListener('pointerdown', (event) => {
    if (open && isShown(menu) && !menu.contains(event.target)) closeMenu(false);
  }, true);
}

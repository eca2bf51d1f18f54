// Moving a tile without a pointer: Space or Enter picks the focused tile up, the arrow keys and
// Page Down/Up show it at its next place, Space or Enter drops it (one edit, one undo step) and
// Escape puts it back. Each step is said in the live region; the focus stays on the tile.
import { announce } from './announcer.js';
import { focusAfterRedraw, focusTile, placeOfTile, tileAt } from './grid-focus.js';
import { appNamesByBundle, isFolder, itemAt } from './items.js';
import { MOVE_KEYS, moveByKey, moveEdit, startMove } from './key-moves.js';
import { describePlace, shortName } from './tile-names.js';

const PICK_UP_HELP = 'Arrow keys move, Page Down next page, Space drops, Escape cancels.';

// The move under way: the move, the layout at pick-up, the tile's name, what is drawn now.
let moving = null;

// A move shown shares the items it does not touch with the layout it started from.
const sameItem = (a, b) => a === b || JSON.stringify(a) === JSON.stringify(b);
const sameList = (a, b) => a.length === b.length && a.every((item, index) => sameItem(item, b[index]));

// Indices of the lists that differ between two drawn layouts, or null when their number differs.
function changedLists(before, after) {
  if (before.length !== after.length) return null;
  return after.flatMap((list, index) => (sameList(before[index], list) ? [] : [index]));
}

function markMoving(place) {
  for (const node of document.querySelectorAll('.key-moving')) node.classList.remove('key-moving');
  const tile = tileAt(place);
  if (!tile) return;
  tile.classList.add('key-moving');
  focusTile(tile);
}

// `ui`: { store, draw(view, lists), openFolder(place), busy() } — `draw` shows a layout that is
// not the store's ({raw, icons}); `busy()` answers why keys do nothing now, or null.
function pickUp(ui, tile) {
  const { store } = ui;
  const place = placeOfTile(tile);
  const move = place && startMove(store.raw, place);
  if (!move) return;
  const item = itemAt(store.raw, place);
  const name = shortName(item, appNamesByBundle(store.raw));
  moving = { move, raw: store.raw, name, shown: { raw: store.raw, place } };
  markMoving(place);
  announce('Picked up ' + name + '. ' + PICK_UP_HELP);
}

function step(ui, key) {
  const result = moveByKey(moving.raw, moving.move, key, moving.shown);
  if (result.refusal) {
    announce(result.refusal);
    return;
  }
  const { raw, place } = result.preview;
  const lists = changedLists(moving.shown.raw, raw);
  moving = { ...moving, move: result.move, shown: result.preview };
  ui.draw({ raw, icons: ui.store.icons }, lists);
  markMoving(place);
  announce(describePlace(raw, place));
}

// Redraws the store's own layout over a move that was only shown.
function drawStore(ui, drawn) {
  const lists = changedLists(drawn, ui.store.raw);
  if (lists === null || lists.length > 0) ui.draw(ui.store, lists);
}

function drop(ui) {
  const { move, name } = moving;
  const { raw: drawn, place } = moving.shown;
  if (!move.target) {
    moving = null;
    markMoving(null);
    announce(name + ' dropped where it was.');
    return;
  }
  // What is drawn is already the layout the edit makes; only a refused edit needs a redraw.
  moving = null;
  focusAfterRedraw(place);
  if (ui.store.edit(moveEdit(move))) {
    announce(name + ' moved to ' + describePlace(ui.store.raw, place));
    return;
  }
  focusAfterRedraw(null);
  drawStore(ui, drawn);
  const tile = tileAt(move.source);
  if (tile) focusTile(tile);
  announce(name + ' dropped where it was.');
}

export function cancelMove(ui, quietly) {
  if (!moving) return;
  const { move, name } = moving;
  drawStore(ui, moving.shown.raw);
  moving = null;
  const tile = tileAt(move.source);
  if (tile) {
    tile.classList.remove('key-moving');
    if (!quietly) focusTile(tile);
  }
  if (!quietly) announce('Move cancelled. ' + name + ' is back at ' + describePlace(ui.store.raw, move.source) + '.');
}

const isDropKey = (key) => key === ' ' || key === 'Enter';

// While a move is under way every key belongs to it; Tab ends it and goes on.
function onMovingKey(ui, event) {
  if (!moving || ['Shift', 'Control', 'Alt', 'Meta'].includes(event.key)) return;
  if (event.key === 'Tab') {
    cancelMove(ui, false);
    return;
  }
  event.preventDefault();
  event.stopPropagation();
  if (event.key === 'Escape') cancelMove(ui, false);
  else if (isDropKey(event.key)) drop(ui);
  else if (Object.prototype.hasOwnProperty.call(MOVE_KEYS, event.key)) step(ui, event.key);
  else announce('Space or Enter drops ' + moving.name + ', Escape cancels the move.');
}

function onTileKey(ui, event) {
  const tile = event.target;
  if (moving || !isDropKey(event.key) || event.altKey || event.ctrlKey || event.metaKey || event.shiftKey) return;
  if (!(tile instanceof Element) || !tile.matches('.grid-item[tabindex]')) return;
  event.preventDefault();
  const reason = ui.busy();
  if (reason) {
    announce(reason);
    return;
  }
  const place = placeOfTile(tile);
  if (event.key === 'Enter' && place.zone !== 'folder' && isFolder(itemAt(ui.store.raw, place))) ui.openFolder(place);
  else pickUp(ui, tile);
}

export function bindKeyboardMoves(ui) {
  document.addEventListener('keydown', (event) => onMovingKey(ui, event), true);
  document.addEventListener('keydown', (event) => onTileKey(ui, event));
  // A pointer pressed anywhere ends a move it did not make.
  document.addEventListener('pointerdown', () => cancelMove(ui, true), true);
}

// Moving a tile with the keys. A move is the place it started from (`source`, shaped like a drag
// source) and the target it has reached so far, in the coordinates of the layout as it was at
// the pick-up, exactly as a pointer drop names its target. It commits as one edit of edits.js,
// the edit a drop there makes; until then it is only shown. No DOM; node imports it for the
// tests and the fuzzer.
import * as edits from './edits.js';
import {
  FOLDER_PAGE_MAX, GRID_CELLS, GRID_COLS, MAX_FOLDER_PAGES, MAX_PAGES, getNudgeTarget, getPageCellCount,
  getWidgetCellCount,
} from './geometry.js';
import { limitBreaches } from './invariants.js';
import { folderPages, isObject, isWidget, itemAt, listAt } from './items.js';
import { FOLDER_COLS, cellOf, findPlace } from './tile-names.js';

export const MOVE_KEYS = {
  ArrowLeft: 'left', ArrowRight: 'right', ArrowUp: 'up', ArrowDown: 'down', PageUp: 'previous', PageDown: 'next',
};

const copyOf = (raw) => JSON.parse(JSON.stringify(raw));
// Enough for an edit that only moves whole items between lists (moveItem, addPage).
const listsCopyOf = (raw) => raw.map((list) => list.slice());

// The first index of `list` whose item starts at `cell` or later; the end when none does.
function insertionIndex(list, cell) {
  let cells = 0;
  for (let i = 0; i < list.length; i++) {
    if (cells >= cell) return i;
    cells += getWidgetCellCount(list[i]);
  }
  return list.length;
}

// A move of the entry at `source`, not moved yet; null when there is nothing there to move.
export function startMove(raw, source) {
  return isObject(itemAt(raw, source)) ? { source, target: null } : null;
}

// The edit the move makes when it is dropped. A move onto a new page adds that page first.
export function moveEdit(move) {
  const { source, target } = move;
  if (!target) return () => false;
  if (source.zone === 'folder') {
    const folderRef = { pageIdx: source.pageIdx, itemIdx: source.itemIdx };
    return (raw) => (!target.newPage || edits.addFolderPage(raw, folderRef)) &&
      edits.reorderInFolder(raw, folderRef, source, target.folderPageIdx, target.folderAppIdx, false);
  }
  return (raw) => (!target.newPage || edits.addPage(raw)) && edits.moveItem(raw, source, target);
}

// The layout as it would be after `edit` and where the entry at `source` would then stand; null
// when the edit does not apply or would break a limit `raw` keeps (the store would refuse it).
export function outcome(raw, source, edit, copy = copyOf(raw)) {
  const item = itemAt(copy, source);
  if (edit && edit(copy) !== true) return null;
  const kept = new Set(limitBreaches(raw));
  if (edit && limitBreaches(copy).some((breach) => !kept.has(breach))) return null;
  return { raw: copy, place: findPlace(copy, item) };
}

// How the layout looks with the move dropped where it is now.
export function preview(raw, move) {
  const copy = move.source.zone === 'folder' ? copyOf(raw) : listsCopyOf(raw);
  return outcome(raw, move.source, move.target ? moveEdit(move) : null, copy);
}

// The index in the layout at pick-up of an index into the list the entry was taken out of.
function beforeTakingOut(sameList, sourceIdx, index) {
  return sameList && index >= sourceIdx ? index + 1 : index;
}

// Where a widget lands when the nudge rule moves it, as an index into its list without it.
function nudgedIndex(list, itemIdx, direction) {
  if (getNudgeTarget(list, itemIdx, direction) <= 0) return -1;
  const sketch = [[], list.slice()];
  edits.nudgeWidget(sketch, 0, itemIdx, direction);
  return sketch[1].indexOf(list[itemIdx]);
}

const EDGE_OF_PAGE = {
  left: 'Already at the start of the page.',
  right: 'Already at the end of the page.',
  up: 'Already in the top row.',
  down: 'No row below on this page.',
};

// Within a page: the index the entry goes to among the page's other entries, or a refusal.
function indexOnPage(list, itemIdx, direction) {
  const item = list[itemIdx];
  const others = list.filter((_, i) => i !== itemIdx);
  if (isWidget(item)) {
    const index = nudgedIndex(list, itemIdx, direction);
    return index < 0 ? EDGE_OF_PAGE[direction] : index;
  }
  if (direction === 'left') return itemIdx > 0 ? itemIdx - 1 : EDGE_OF_PAGE.left;
  if (direction === 'right') return itemIdx < others.length ? itemIdx + 1 : EDGE_OF_PAGE.right;
  const cell = cellOf(list, itemIdx);
  const row = Math.floor(cell / GRID_COLS);
  if (direction === 'up') return row > 0 ? insertionIndex(others, cell - GRID_COLS) : EDGE_OF_PAGE.up;
  const index = insertionIndex(others, cell + GRID_COLS);
  return Math.floor(cellOf(others, index) / GRID_COLS) > row ? index : EDGE_OF_PAGE.down;
}

function dockIndex(dock, place, direction) {
  if (direction === 'left' && place.itemIdx > 0) return place.itemIdx - 1;
  if (direction === 'right' && place.itemIdx < dock.length - 1) return place.itemIdx + 1;
  if (direction === 'left') return 'Already at the start of the Dock.';
  if (direction === 'right') return 'Already at the end of the Dock.';
  return 'The Dock has one row. The menu of moves (Shift+F10) takes it to a page.';
}

// The next target of a move of a top-level entry, or the reason there is none.
function gridTarget(raw, move, shown, place, direction) {
  const { source } = move;
  const pageCount = raw.length - 1;
  let pageIdx = place.pageIdx;
  let index;
  if (pageIdx === -1) {
    const step = dockIndex(shown[0], place, direction);
    if (typeof step === 'string') return step;
    index = step;
  } else if (direction === 'previous' || direction === 'next') {
    const list = listAt(shown, pageIdx);
    const item = list[place.itemIdx];
    if (direction === 'previous' && pageIdx === 0) return 'Already on the first page.';
    if (direction === 'next' && pageIdx >= pageCount) return 'Already on a new page at the end.';
    if (direction === 'next' && pageIdx === pageCount - 1) {
      if (pageCount >= MAX_PAGES) return 'There can be no more than ' + MAX_PAGES + ' pages.';
      return { zone: 'page', pageIdx: pageCount, itemIdx: 0, newPage: true };
    }
    pageIdx += direction === 'next' ? 1 : -1;
    const onTarget = listAt(shown, pageIdx).filter((entry) => entry !== item);
    if (getPageCellCount(onTarget) + getWidgetCellCount(item) > GRID_CELLS) return 'Page ' + (pageIdx + 1) + ' is full.';
    index = insertionIndex(onTarget, cellOf(list, place.itemIdx));
  } else {
    const step = indexOnPage(listAt(shown, pageIdx), place.itemIdx, direction);
    if (typeof step === 'string') return step;
    index = step;
  }
  // Past the pages of the layout at pick-up: the new page the move made.
  if (pageIdx >= pageCount) return { zone: 'page', pageIdx, itemIdx: index, newPage: true };
  const sameList = source.zone !== 'folder' && source.pageIdx === pageIdx;
  return { zone: pageIdx === -1 ? 'dock' : 'page', pageIdx, itemIdx: beforeTakingOut(sameList, source.itemIdx, index) };
}

const EDGE_OF_FOLDER_PAGE = {
  left: 'Already at the start of the folder page.',
  right: 'Already at the end of the folder page.',
  up: 'Already in the top row of the folder page.',
  down: 'No row below on this folder page.',
};

function indexOnFolderPage(othersCount, appIdx, direction) {
  const step = { left: -1, right: 1, up: -FOLDER_COLS, down: FOLDER_COLS }[direction];
  const index = appIdx + step;
  return index >= 0 && index <= othersCount ? index : EDGE_OF_FOLDER_PAGE[direction];
}

// The next target of a move inside a folder, or the reason there is none.
function folderTarget(raw, move, shown, place, direction) {
  const { source } = move;
  const startPages = folderPages(itemAt(raw, { ...source, zone: 'page' })).length;
  const pages = folderPages(itemAt(shown, { ...place, zone: 'page' }));
  const item = pages[place.folderPageIdx][place.folderAppIdx];
  let folderPageIdx = place.folderPageIdx;
  let index;
  if (direction === 'previous' || direction === 'next') {
    if (direction === 'previous' && folderPageIdx === 0) return 'Already on the first page of the folder.';
    if (direction === 'next' && folderPageIdx >= startPages) return 'Already on a new page at the end of the folder.';
    folderPageIdx += direction === 'next' ? 1 : -1;
    if (folderPageIdx === startPages) {
      if (startPages >= MAX_FOLDER_PAGES) return 'A folder holds no more than ' + MAX_FOLDER_PAGES + ' pages.';
      return { folderPageIdx, folderAppIdx: 0, newPage: true };
    }
    const onTarget = (Array.isArray(pages[folderPageIdx]) ? pages[folderPageIdx] : []).filter((entry) => entry !== item);
    if (onTarget.length >= FOLDER_PAGE_MAX) return 'Folder page ' + (folderPageIdx + 1) + ' is full.';
    index = Math.min(place.folderAppIdx, onTarget.length);
  } else {
    const step = indexOnFolderPage(pages[folderPageIdx].length - 1, place.folderAppIdx, direction);
    if (typeof step === 'string') return step;
    index = step;
  }
  if (folderPageIdx >= startPages) return { folderPageIdx, folderAppIdx: index, newPage: true };
  return { folderPageIdx, folderAppIdx: beforeTakingOut(folderPageIdx === source.folderPageIdx, source.folderAppIdx, index) };
}

// One key pressed during a move: the move with its new target and how the layout then looks, or
// `refusal`, the reason nothing changes. `key` is a KeyboardEvent key; `now` is the move's
// preview, when the caller has it.
export function moveByKey(raw, move, key, now = preview(raw, move)) {
  const direction = MOVE_KEYS[key];
  if (!direction || !now || !now.place) return { refusal: 'That key does not move the tile.' };
  const target = now.place.zone === 'folder'
    ? folderTarget(raw, move, now.raw, now.place, direction)
    : gridTarget(raw, move, now.raw, now.place, direction);
  if (typeof target === 'string') return { refusal: target };
  const next = { source: move.source, target };
  const shown = preview(raw, next);
  if (!shown) return { refusal: 'That move would break a limit of the home screen.' };
  return { move: next, preview: shown };
}

// Every single edit of the layout, as a function that changes the `raw` it is given (the store
// hands it a copy) and answers whether it applied. An edit whose source or target does not
// exist answers false. No DOM; node imports it for the tests and the fuzzer.
import {
  DOCK_MAX, FOLDER_PAGE_MAX, MAX_FOLDER_PAGES, MAX_PAGES, cascadeFolderOverflow, cascadeOverflow, getNudgeTarget,
  getWidgetCellCount,
} from './geometry.js';
import { folderPages, isApp, isFolder, isObject, isWidget, itemAt, listAt } from './items.js';

export const FOLDER_NAME_MAX = 50;
const NO_WIDGETS_IN_DOCK = "Widgets can't go in the Dock";

function isDockTarget(target) { return target.pageIdx === -1; }

// A place to insert at: an existing list and an index from 0 (an empty cell after the last item
// stands for the end of the list).
function isSlot(raw, target) {
  if (!isObject(target)) return false;
  const list = listAt(raw, target.pageIdx);
  return Array.isArray(list) && Number.isInteger(target.itemIdx) && target.itemIdx >= 0;
}

function sameSlot(source, target) {
  return source.zone !== 'folder' && source.pageIdx === target.pageIdx && source.itemIdx === target.itemIdx;
}

function isFolderEntry(source, pageIdx, itemIdx) {
  return source.zone === 'folder' && source.pageIdx === pageIdx && source.itemIdx === itemIdx;
}

// Takes the source's entry out of the layout; a folder left without apps goes with it.
function takeFromSource(raw, source) {
  const list = listAt(raw, source.pageIdx);
  if (source.zone !== 'folder') return { item: list.splice(source.itemIdx, 1)[0], folderRemoved: false };
  const folder = list[source.itemIdx];
  const item = folder.iconLists[source.folderPageIdx].splice(source.folderAppIdx, 1)[0];
  folder.iconLists = folder.iconLists.filter((page) => !(Array.isArray(page) && page.length === 0));
  const folderRemoved = folder.iconLists.length === 0;
  if (folderRemoved) list.splice(source.itemIdx, 1);
  return { item, folderRemoved };
}

// The index `displayedIdx` of list `pageIdx` after the source has been taken out.
function indexAfterRemoval(source, folderRemoved, pageIdx, displayedIdx) {
  if (source.pageIdx !== pageIdx) return displayedIdx;
  const removedBefore = (source.zone !== 'folder' || folderRemoved) && source.itemIdx < displayedIdx;
  return removedBefore ? displayedIdx - 1 : displayedIdx;
}

// Moves the source's entry to `target` (a list and an index in it, as drawn before the move);
// pages that overflow push their last items on to the next page.
export function moveItem(raw, source, target) {
  const moving = itemAt(raw, source);
  if (moving === undefined || !isSlot(raw, target) || sameSlot(source, target)) return false;
  const joinsDock = source.pageIdx !== -1 || source.zone === 'folder';
  if (isDockTarget(target) && isWidget(moving)) return NO_WIDGETS_IN_DOCK;
  if (isDockTarget(target) && joinsDock && raw[0].length >= DOCK_MAX) return 'The Dock is full';
  const { item, folderRemoved } = takeFromSource(raw, source);
  const list = listAt(raw, target.pageIdx);
  const index = indexAfterRemoval(source, folderRemoved, target.pageIdx, target.itemIdx);
  list.splice(Math.max(0, Math.min(index, list.length)), 0, item);
  cascadeOverflow(raw);
  return true;
}

// Drops an app onto another app: both go into a new folder where the target stood.
export function createFolder(raw, source, target) {
  if (!isApp(itemAt(raw, source)) || !isApp(itemAt(raw, { ...target, zone: 'page' })) || sameSlot(source, target)) {
    return false;
  }
  const { item, folderRemoved } = takeFromSource(raw, source);
  const list = listAt(raw, target.pageIdx);
  const index = indexAfterRemoval(source, folderRemoved, target.pageIdx, target.itemIdx);
  list[index] = { displayName: 'New Folder', listType: 'folder', iconLists: [[list[index], item]] };
  cascadeOverflow(raw);
  return true;
}

function folderHasRoom(folder) {
  const pages = folderPages(folder);
  return pages.length < MAX_FOLDER_PAGES || pages.some((page) => !Array.isArray(page) || page.length < FOLDER_PAGE_MAX);
}

// Drops an app onto a folder tile: it joins the folder's first page with room. An app of that
// same folder is already in it, so that drop changes nothing.
export function moveIntoFolder(raw, source, folderTarget) {
  if (!isApp(itemAt(raw, source))) return false;
  const folder = itemAt(raw, { ...folderTarget, zone: 'page' });
  if (!isFolder(folder) || !folderHasRoom(folder)) return false;
  if (isFolderEntry(source, folderTarget.pageIdx, folderTarget.itemIdx)) return false;
  const { item } = takeFromSource(raw, source);
  addToFolder(folder, item);
  cascadeOverflow(raw);
  return true;
}

function addToFolder(folder, item) {
  if (!Array.isArray(folder.iconLists)) folder.iconLists = [];
  let page = folder.iconLists.find((apps) => Array.isArray(apps) && apps.length < FOLDER_PAGE_MAX);
  if (!page) {
    page = [];
    folder.iconLists.push(page);
  }
  page.push(item);
  cascadeFolderOverflow(folder);
}

// Two top-level items trade places; a page that then holds too many cells pushes its last items
// on, as a move does. An entry of a folder never trades places with a whole item, and a widget
// never goes into the Dock.
export function swapItems(raw, source, target) {
  if (!isObject(source) || source.zone === 'folder' || sameSlot(source, target)) return false;
  const sourceItem = itemAt(raw, source);
  const targetItem = itemAt(raw, { ...target, zone: 'page' });
  if (sourceItem === undefined || targetItem === undefined) return false;
  if ((isDockTarget(target) && isWidget(sourceItem)) || (isDockTarget(source) && isWidget(targetItem))) {
    return NO_WIDGETS_IN_DOCK;
  }
  const from = listAt(raw, source.pageIdx);
  const to = listAt(raw, target.pageIdx);
  [from[source.itemIdx], to[target.itemIdx]] = [to[target.itemIdx], from[source.itemIdx]];
  cascadeOverflow(raw);
  return true;
}

// ----- moves by destination, for the keyboard and the menu of moves -----

// To the end of the Dock.
export function moveToDock(raw, source) {
  return moveItem(raw, source, { zone: 'dock', pageIdx: -1, itemIdx: raw[0].length });
}

// To the end of page `pageIdx`; the page after the last is added for it.
export function moveToPage(raw, source, pageIdx) {
  if (itemAt(raw, source) === undefined || !Number.isInteger(pageIdx) || pageIdx < 0) return false;
  if (pageIdx === raw.length - 1) {
    if (raw.length - 1 >= MAX_PAGES) return 'No room left on the home screen';
    raw.push([]);
  }
  const list = listAt(raw, pageIdx);
  if (!Array.isArray(list)) return false;
  return moveItem(raw, source, { zone: 'page', pageIdx, itemIdx: list.length });
}

// An app of a folder (a 'folder' source) out onto the folder's own list, right after the folder.
export function takeOutOfFolder(raw, source) {
  if (!isObject(source) || source.zone !== 'folder' || itemAt(raw, source) === undefined) return false;
  return moveItem(raw, source, { zone: source.pageIdx === -1 ? 'dock' : 'page', pageIdx: source.pageIdx, itemIdx: source.itemIdx + 1 });
}

// Moves neighbours across the widget until it has travelled as far as the nudge rule allows.
export function nudgeWidget(raw, pageIdx, itemIdx, direction) {
  const list = Number.isInteger(pageIdx) && pageIdx >= 0 ? listAt(raw, pageIdx) : undefined;
  if (!Array.isArray(list) || !isWidget(list[itemIdx])) return false;
  const distance = getNudgeTarget(list, itemIdx, direction);
  if (distance <= 0) return false;
  const forward = direction === 'down' || direction === 'right';
  let widgetIdx = itemIdx;
  let moved = 0;
  while (moved < distance) {
    const neighbourIdx = forward ? widgetIdx + 1 : widgetIdx - 1;
    if (neighbourIdx < 0 || neighbourIdx >= list.length) break;
    const cells = getWidgetCellCount(list[neighbourIdx]);
    if (moved > 0 && moved + cells > distance) break;
    const [neighbour] = list.splice(neighbourIdx, 1);
    if (forward) {
      list.splice(widgetIdx, 0, neighbour);
      widgetIdx += 1;
    } else {
      widgetIdx -= 1;
      list.splice(widgetIdx + 1, 0, neighbour);
    }
    moved += cells;
  }
  return true;
}

export function addPage(raw) {
  if (raw.length - 1 >= MAX_PAGES) return false;
  raw.push([]);
  return true;
}

export function deletePage(raw, pageIdx) {
  const page = Number.isInteger(pageIdx) && pageIdx >= 0 ? listAt(raw, pageIdx) : undefined;
  if (!Array.isArray(page) || page.length > 0) return false;
  raw.splice(pageIdx + 1, 1);
  return true;
}

export function swapPages(raw, idxA, idxB) {
  const valid = (idx) => Number.isInteger(idx) && idx >= 0 && idx + 1 < raw.length;
  if (idxA === idxB || !valid(idxA) || !valid(idxB)) return false;
  [raw[idxA + 1], raw[idxB + 1]] = [raw[idxB + 1], raw[idxA + 1]];
  return true;
}

// ----- edits inside one folder, named by `folderRef` ({pageIdx, itemIdx} of its tile) -----

function folderAt(raw, folderRef) {
  const folder = itemAt(raw, { ...folderRef, zone: 'page' });
  return isFolder(folder) && Array.isArray(folder.iconLists) ? folder : undefined;
}

// Moves an entry of the folder beside another entry (after it when `after`).
export function reorderInFolder(raw, folderRef, from, folderPageIdx, folderAppIdx, after) {
  const folder = folderAt(raw, folderRef);
  if (!folder || itemAt(raw, { ...folderRef, ...from, zone: 'folder' }) === undefined) return false;
  const pages = folder.iconLists;
  if (!Array.isArray(pages[folderPageIdx]) || !Number.isInteger(folderAppIdx)) return false;
  if (from.folderPageIdx === folderPageIdx && from.folderAppIdx === folderAppIdx) return false;
  const [app] = pages[from.folderPageIdx].splice(from.folderAppIdx, 1);
  let index = folderAppIdx;
  if (from.folderPageIdx === folderPageIdx && from.folderAppIdx < folderAppIdx) index -= 1;
  if (after) index += 1;
  const page = pages[folderPageIdx];
  page.splice(Math.max(0, Math.min(index, page.length)), 0, app);
  cascadeFolderOverflow(folder);
  return true;
}

// Puts an app at the end of one page of the folder: an entry of the folder itself, or an app
// from anywhere else in the layout.
export function dropIntoFolderPage(raw, folderRef, source, folderPageIdx) {
  const folder = folderAt(raw, folderRef);
  if (!folder || !Array.isArray(folder.iconLists[folderPageIdx])) return false;
  const dragged = itemAt(raw, source);
  const ownEntry = isFolderEntry(source, folderRef.pageIdx, folderRef.itemIdx);
  if (dragged === undefined || (!ownEntry && !isApp(dragged))) return false;
  const page = folder.iconLists[folderPageIdx];
  if (ownEntry) folder.iconLists[source.folderPageIdx].splice(source.folderAppIdx, 1);
  else takeFromSource(raw, source);
  page.push(dragged);
  cascadeFolderOverflow(folder);
  cascadeOverflow(raw);
  return true;
}

export function addFolderPage(raw, folderRef) {
  const folder = folderAt(raw, folderRef);
  if (!folder || folder.iconLists.length >= MAX_FOLDER_PAGES) return false;
  folder.iconLists.push([]);
  return true;
}

export function removeFolderPage(raw, folderRef, folderPageIdx) {
  const folder = folderAt(raw, folderRef);
  if (!folder || folder.iconLists.length < 2 || !Number.isInteger(folderPageIdx)) return false;
  const page = folder.iconLists[folderPageIdx];
  if (folderPageIdx < 0 || folderPageIdx >= folder.iconLists.length || (Array.isArray(page) && page.length > 0)) return false;
  folder.iconLists.splice(folderPageIdx, 1);
  return true;
}

export function cutToNameLength(text) {
  return Array.from(text).slice(0, FOLDER_NAME_MAX).join('');
}

export function renameFolder(raw, folderRef, name) {
  const folder = itemAt(raw, { ...folderRef, zone: 'page' });
  if (!isFolder(folder) || typeof name !== 'string') return false;
  const cut = cutToNameLength(name);
  if (!cut || cut === folder.displayName) return false;
  folder.displayName = cut;
  return true;
}

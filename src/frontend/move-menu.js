// The menu of moves of one tile: every move that applies to the entry at `source`, each the edit
// of edits.js that a pointer drop to the same place makes. Entries either edit (`edit(raw)`,
// with `refusal`, what to say when it does not apply), act on the window (`action`), or open a
// list of further entries (`entries`). No DOM; node imports it for the tests and the fuzzer.
import * as edits from './edits.js';
import { DOCK_MAX, FOLDER_PAGE_MAX, GRID_CELLS, MAX_FOLDER_PAGES, MAX_PAGES, getPageCellCount, getWidgetCellCount } from './geometry.js';
import { folderPages, isApp, isFolder, isWidget, itemAt, itemName, listAt } from './items.js';

function folderIsFull(folder) {
  const pages = folderPages(folder);
  return pages.length >= MAX_FOLDER_PAGES && pages.every((page) => Array.isArray(page) && page.length >= FOLDER_PAGE_MAX);
}

function pageIsFullFor(raw, pageIdx, item, leaving) {
  return getPageCellCount(listAt(raw, pageIdx)) - leaving + getWidgetCellCount(item) > GRID_CELLS;
}

const DOCK_FULL = 'The Dock is full.';
const TOO_MANY_PAGES = 'There can be no more than ' + MAX_PAGES + ' pages.';

function toDock(raw, source) {
  return {
    label: 'Move to the Dock',
    edit: (r) => edits.moveToDock(r, source),
    refusal: raw[0].length >= DOCK_MAX ? DOCK_FULL : 'It cannot go to the Dock.',
  };
}

// "Move to Page N" for every other page, then "Move to a new page"; the entry goes to the end.
function toPages(raw, source, item, leaving) {
  const entries = [];
  const pageCount = raw.length - 1;
  for (let pageIdx = 0; pageIdx < pageCount; pageIdx++) {
    if (source.zone !== 'folder' && source.pageIdx === pageIdx) continue;
    const full = pageIsFullFor(raw, pageIdx, item, source.pageIdx === pageIdx ? leaving : 0);
    entries.push({
      label: 'Move to Page ' + (pageIdx + 1),
      edit: (r) => !full && edits.moveToPage(r, source, pageIdx),
      refusal: full ? 'Page ' + (pageIdx + 1) + ' is full.' : 'It cannot go to Page ' + (pageIdx + 1) + '.',
    });
  }
  entries.push({
    label: 'Move to a new page',
    edit: (r) => edits.moveToPage(r, source, pageCount),
    refusal: pageCount >= MAX_PAGES ? TOO_MANY_PAGES : 'It cannot go to a new page.',
  });
  return entries;
}

// "Add to folder NAME" for every folder of the home screen but the one the app is in.
function toFolders(raw, source) {
  const entries = [];
  raw.forEach((list, listIdx) => list.forEach((folder, itemIdx) => {
    if (!isFolder(folder)) return;
    const pageIdx = listIdx - 1;
    if (source.zone === 'folder' && source.pageIdx === pageIdx && source.itemIdx === itemIdx) return;
    const target = { zone: listIdx === 0 ? 'dock' : 'page', pageIdx, itemIdx };
    entries.push({
      label: 'Add to folder ' + (itemName(folder) || 'without a name'),
      edit: (r) => edits.moveIntoFolder(r, source, target),
      refusal: folderIsFull(folder) ? 'Folder ' + itemName(folder) + ' is full.' : 'It cannot go into that folder.',
    });
  }));
  return entries;
}

function folderWith(source, partnerIdx, name) {
  const target = { zone: 'page', pageIdx: source.pageIdx, itemIdx: partnerIdx };
  return {
    label: 'Make a folder with ' + name,
    edit: (r) => edits.createFolder(r, source, target),
    refusal: 'No folder can be made with ' + name + '.',
  };
}

// "Make a folder with NEXT" (the next app on the page, else the one before) and "Make a folder
// with…", the list of every other app on the page.
function newFolderEntries(list, source) {
  const partners = [];
  list.forEach((entry, itemIdx) => {
    if (itemIdx !== source.itemIdx && isApp(entry)) partners.push({ itemIdx, name: itemName(entry) || 'an app without a name' });
  });
  if (partners.length === 0) return [];
  const next = partners.find((partner) => partner.itemIdx > source.itemIdx) || partners[partners.length - 1];
  return [
    folderWith(source, next.itemIdx, next.name),
    { label: 'Make a folder with…', entries: partners.map((partner) => folderWith(source, partner.itemIdx, partner.name)) },
  ];
}

function withinList(source, list, where) {
  const entries = [];
  if (source.itemIdx > 0) {
    entries.push({ label: 'Move to the start of ' + where, edit: (r) => edits.moveItem(r, source, { ...source, itemIdx: 0 }) });
  }
  if (source.itemIdx < list.length - 1) {
    entries.push({ label: 'Move to the end of ' + where, edit: (r) => edits.moveItem(r, source, { ...source, itemIdx: list.length }) });
  }
  return entries;
}

function gridEntries(raw, source, item) {
  const list = listAt(raw, source.pageIdx);
  const inDock = source.pageIdx === -1;
  const entries = [];
  if (isFolder(item)) entries.push({ label: 'Open folder', action: 'open-folder' }, { label: 'Rename folder', action: 'rename-folder' });
  if (!inDock && !isWidget(item)) entries.push(toDock(raw, source));
  entries.push(...toPages(raw, source, item, getWidgetCellCount(item)));
  if (isApp(item)) {
    entries.push(...toFolders(raw, source));
    if (!inDock) entries.push(...newFolderEntries(list, source));
  }
  entries.push(...withinList(source, list, inDock ? 'the Dock' : 'this page'));
  return entries.map((entry) => ({ refusal: 'That move is not possible.', ...entry }));
}

function folderEntryMoves(raw, source) {
  const folderRef = { pageIdx: source.pageIdx, itemIdx: source.itemIdx };
  const folder = itemAt(raw, { ...folderRef, zone: 'page' });
  const pages = folderPages(folder);
  const page = pages[source.folderPageIdx];
  const holder = listAt(raw, source.pageIdx);
  const lastApp = pages.reduce((sum, p) => sum + (Array.isArray(p) ? p.length : 0), 0) === 1;
  const outFull = source.pageIdx === -1 ? holder.length >= DOCK_MAX && !lastApp
    : pageIsFullFor(raw, source.pageIdx, page[source.folderAppIdx], lastApp ? 1 : 0);
  const entries = [{
    label: 'Take out of the folder',
    edit: (r) => !outFull && edits.takeOutOfFolder(r, source),
    refusal: source.pageIdx === -1 ? DOCK_FULL : 'Page ' + (source.pageIdx + 1) + ' is full.',
  }];
  pages.forEach((apps, folderPageIdx) => {
    if (folderPageIdx === source.folderPageIdx) return;
    const length = Array.isArray(apps) ? apps.length : 0;
    entries.push({
      label: 'Move to folder page ' + (folderPageIdx + 1),
      edit: (r) => length < FOLDER_PAGE_MAX && edits.reorderInFolder(r, folderRef, source, folderPageIdx, length, false),
      refusal: 'Folder page ' + (folderPageIdx + 1) + ' is full.',
    });
  });
  entries.push({
    label: 'Move to a new folder page',
    edit: (r) => edits.addFolderPage(r, folderRef) &&
      edits.reorderInFolder(r, folderRef, source, pages.length, 0, false),
    refusal: 'A folder holds no more than ' + MAX_FOLDER_PAGES + ' pages.',
  });
  if (source.folderAppIdx > 0) {
    entries.push({ label: 'Move to the start of this folder page',
      edit: (r) => edits.reorderInFolder(r, folderRef, source, source.folderPageIdx, 0, false) });
  }
  if (source.folderAppIdx < page.length - 1) {
    entries.push({ label: 'Move to the end of this folder page',
      edit: (r) => edits.reorderInFolder(r, folderRef, source, source.folderPageIdx, page.length, false) });
  }
  entries.push(toDock(raw, source), ...toPages(raw, source, page[source.folderAppIdx], 0), ...toFolders(raw, source));
  return entries.map((entry) => ({ refusal: 'That move is not possible.', ...entry }));
}

// The menu of moves for the entry at `source` (a top-level tile or, zone 'folder', an app of a
// folder); empty when there is no entry there.
export function menuMoves(raw, source) {
  const item = itemAt(raw, source);
  if (item === undefined || item === null || typeof item !== 'object') return [];
  return source.zone === 'folder' ? folderEntryMoves(raw, source) : gridEntries(raw, source, item);
}

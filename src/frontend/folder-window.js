// The folder window: its drawing, its name field and the drags inside it. Which folder is open
// is the session's.
import { FOLDER_PAGE_MAX, MAX_FOLDER_PAGES } from './geometry.js';
import * as edits from './edits.js';
import { folderPages, isFolder, isObject, listAt } from './items.js';
import { beginDrag, clearAllDragState, getDropZone, leaveDropTarget, showDropIndicator } from './drag-drop.js';
import { fillGridRows, focusTile, tileAt, updateTabStops } from './grid-focus.js';
import { fillAppElement, nameTile } from './grid-view.js';
import { searchText } from './search.js';
import { createButton, createTextElement, delegate, el, hide, show } from './shell.js';

// The item at the open folder's place, whatever it is now.
function openFolderItem(store, session) {
  const open = session.openFolder;
  if (!open || !store.raw) return undefined;
  const list = listAt(store.raw, open.pageIdx);
  return Array.isArray(list) ? list[open.itemIdx] : undefined;
}

function openFolderPlace(session) {
  const open = session.openFolder;
  return open && { pageIdx: open.pageIdx, itemIdx: open.itemIdx };
}

// Opens the window on the folder at `pageIdx`/`itemIdx` and moves the focus into it.
export function openFolder(store, session, pageIdx, itemIdx) {
  const folder = (listAt(store.raw, pageIdx) || [])[itemIdx];
  if (!isFolder(folder)) return;
  session.showFolder({ pageIdx, itemIdx, folder });
  renderFolderWindow(store, session);
  show(el['folder-modal']);
  const first = el['folder-pages'].querySelector('.folder-app[tabindex="0"]');
  if (first) focusTile(first);
  else el['folder-name'].focus();
}

// Closing gives the focus back to the folder's tile when the window held it.
function closeFolder(session) {
  const hadFocus = el['folder-modal'].contains(document.activeElement);
  hide(el['folder-modal']);
  const open = openFolderPlace(session);
  const place = open && { zone: open.pageIdx === -1 ? 'dock' : 'page', ...open };
  session.closeFolder();
  const tile = hadFocus && tileAt(place);
  if (tile) focusTile(tile);
}

// After an edit the window shows its folder where that folder now stands; when the folder is
// gone (or the layout was replaced, as by undo) it shows whatever folder holds its position.
function relocate(store, session) {
  const open = session.openFolder;
  const moved = store.counterpart(open.folder);
  for (let listIdx = 0; moved && listIdx < store.raw.length; listIdx++) {
    const itemIdx = store.raw[listIdx].indexOf(moved);
    if (itemIdx >= 0) {
      session.showFolder({ pageIdx: listIdx - 1, itemIdx, folder: moved });
      return;
    }
  }
  session.showFolder({ ...open, folder: openFolderItem(store, session) });
}

// Follows a change of the layout or of the search text.
export function refreshFolderWindow(store, session) {
  if (!session.openFolder) return;
  relocate(store, session);
  if (!isFolder(openFolderItem(store, session))) {
    closeFolder(session);
    return;
  }
  renderFolderWindow(store, session);
}

// Draws the open folder as `store` holds it; a keyboard move passes {raw, icons} of the layout
// it shows.
export function renderFolderWindow(store, session) {
  const folder = openFolderItem(store, session);
  if (!isFolder(folder)) return;
  const query = searchText();
  el['folder-pages'].dataset.pageIdx = session.openFolder.pageIdx;
  el['folder-pages'].dataset.itemIdx = session.openFolder.itemIdx;
  if (document.activeElement !== el['folder-name']) el['folder-name'].textContent = folder.displayName || '';
  const row = document.createElement('div');
  row.className = 'folder-pages-row';
  const pages = folderPages(folder);
  const name = folder.displayName || 'without a name';
  pages.forEach((apps, folderPageIdx) =>
    row.appendChild(createFolderPage(store, apps, folderPageIdx, pages.length, query, name)));
  if (pages.length < MAX_FOLDER_PAGES) row.appendChild(createButton('+ Add Page', '', 'folder-add-page'));
  el['folder-pages'].replaceChildren(row);
  updateTabStops();
}

function createFolderPage(store, apps, folderPageIdx, pageCount, query, folderName) {
  const block = document.createElement('div');
  block.className = 'folder-page';
  const list = Array.isArray(apps) ? apps : [];
  if (pageCount > 1) {
    const header = document.createElement('div');
    header.className = 'folder-page-header';
    header.appendChild(createTextElement('span', '', 'Page ' + (folderPageIdx + 1)));
    if (list.length === 0) {
      const remove = createButton('×', 'Remove empty page', 'page-tool page-delete');
      remove.dataset.folderPageIdx = folderPageIdx;
      header.appendChild(remove);
    }
    block.appendChild(header);
  }
  const grid = document.createElement('div');
  grid.className = 'folder-grid';
  const tiles = list.map((app, folderAppIdx) => createFolderApp(store, app, folderPageIdx, folderAppIdx, query));
  fillGridRows(grid, 'Folder ' + folderName + ', page ' + (folderPageIdx + 1), tiles, (index) => Math.floor(index / 3));
  for (let slot = list.length; slot < FOLDER_PAGE_MAX; slot++) {
    const cell = createTextElement('div', 'folder-slot', '');
    cell.setAttribute('aria-hidden', 'true');
    cell.dataset.folderPageIdx = folderPageIdx;
    grid.appendChild(cell);
  }
  block.appendChild(grid);
  return block;
}

function createFolderApp(store, app, folderPageIdx, folderAppIdx, query) {
  const node = document.createElement('div');
  node.className = 'grid-item folder-app';
  node.setAttribute('role', 'gridcell');
  const item = isObject(app) ? app : {};
  fillAppElement(node, item, store.icons);
  nameTile(node, typeof item.displayName === 'string' && item.displayName ? item.displayName : 'App without a name');
  const name = typeof item.displayName === 'string' ? item.displayName.toLowerCase() : '';
  if (query && name.includes(query)) node.classList.add('search-match');
  node.dataset.folderPageIdx = folderPageIdx;
  node.dataset.folderAppIdx = folderAppIdx;
  node.draggable = true;
  return node;
}

function entrySource(session, node) {
  const open = session.openFolder;
  return { zone: 'folder', pageIdx: open.pageIdx, itemIdx: open.itemIdx,
    folderPageIdx: Number(node.dataset.folderPageIdx), folderAppIdx: Number(node.dataset.folderAppIdx) };
}

function isFromOpenFolder(session, source) {
  const open = session.openFolder;
  return !!source && !!open && source.zone === 'folder' && source.pageIdx === open.pageIdx && source.itemIdx === open.itemIdx;
}

function editOpenFolder(store, session, change) {
  const place = openFolderPlace(session);
  if (!place) return false;
  return store.edit((raw) => change(raw, place));
}

function bindDrags(store, session) {
  const pages = el['folder-pages'];
  delegate(pages, 'dragstart', '.folder-app', (event, node) => beginDrag(session, event, entrySource(session, node), node));
  delegate(pages, 'dragend', '.folder-app', () => clearAllDragState(session));
  delegate(pages, 'dragover', '.folder-app', (event, node) => {
    if (!isFromOpenFolder(session, session.drag)) return;
    event.preventDefault();
    event.stopPropagation();
    showDropIndicator(node, getDropZone(event, node) === 'right' ? 'drop-right' : 'drop-left');
  });
  delegate(pages, 'dragover', '.folder-slot', (event, cell) => {
    if (!session.drag) return;
    event.preventDefault();
    event.stopPropagation();
    event.dataTransfer.dropEffect = 'move';
    showDropIndicator(cell, 'drag-hover-cell');
  });
  delegate(pages, 'dragleave', '.folder-app, .folder-slot', (event, node) => leaveDropTarget(node));
  delegate(pages, 'drop', '.folder-app', (event, node) => {
    event.preventDefault();
    event.stopPropagation();
    const from = session.drag;
    const after = getDropZone(event, node) === 'right';
    const to = entrySource(session, node);
    clearAllDragState(session);
    if (!isFromOpenFolder(session, from)) return;
    editOpenFolder(store, session, (raw, place) =>
      edits.reorderInFolder(raw, place, from, to.folderPageIdx, to.folderAppIdx, after));
  });
  delegate(pages, 'drop', '.folder-slot', (event, cell) => {
    event.preventDefault();
    event.stopPropagation();
    const source = session.drag;
    clearAllDragState(session);
    if (!source) return;
    const folderPageIdx = Number(cell.dataset.folderPageIdx);
    editOpenFolder(store, session, (raw, place) => edits.dropIntoFolderPage(raw, place, source, folderPageIdx));
  });
}

function insertPlainText(text) {
  const selection = window.getSelection();
  if (!selection.rangeCount) return;
  const range = selection.getRangeAt(0);
  range.deleteContents();
  const node = document.createTextNode(text);
  range.insertNode(node);
  range.setStartAfter(node);
  range.collapse(true);
  selection.removeAllRanges();
  selection.addRange(range);
}

function placeCaretAtEnd(node) {
  const range = document.createRange();
  range.selectNodeContents(node);
  range.collapse(false);
  const selection = window.getSelection();
  selection.removeAllRanges();
  selection.addRange(range);
}

function limitNameField() {
  const field = el['folder-name'];
  if (Array.from(field.textContent).length > edits.FOLDER_NAME_MAX) {
    field.textContent = edits.cutToNameLength(field.textContent);
    placeCaretAtEnd(field);
  }
}

function bindNameField(store, session) {
  const field = el['folder-name'];
  field.addEventListener('paste', (event) => {
    event.preventDefault();
    const text = (event.clipboardData ? event.clipboardData.getData('text/plain') : '').replace(/[\r\n\t]+/g, ' ');
    insertPlainText(edits.cutToNameLength(text));
    limitNameField();
  });
  field.addEventListener('input', limitNameField);
  field.addEventListener('blur', () => {
    const folder = openFolderItem(store, session);
    if (!isFolder(folder)) return;
    const name = field.textContent.trim();
    if (!editOpenFolder(store, session, (raw, place) => edits.renameFolder(raw, place, name))) {
      field.textContent = folder.displayName || '';
    }
  });
  field.addEventListener('keydown', (event) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      field.blur();
    } else if (event.key === 'Escape') {
      event.preventDefault();
      const folder = openFolderItem(store, session);
      field.textContent = (folder && folder.displayName) || '';
      field.blur();
    }
  });
}

const TAB_STOPS = 'button:not([disabled]):not([tabindex="-1"]), [tabindex="0"], [contenteditable="true"]';

// The window is modal: Tab and Shift+Tab go round its own controls.
function keepTabInside(event) {
  const stops = Array.from(el['folder-modal'].querySelectorAll(TAB_STOPS)).filter((node) => node.offsetParent !== null);
  if (stops.length === 0) return;
  const first = stops[0];
  const last = stops[stops.length - 1];
  const inside = el['folder-modal'].contains(document.activeElement);
  if (event.shiftKey && (document.activeElement === first || !inside)) {
    event.preventDefault();
    last.focus();
  } else if (!event.shiftKey && (document.activeElement === last || !inside)) {
    event.preventDefault();
    first.focus();
  }
}

// A click on a folder tile opens it only when it was a click, not the end of a short drag.
function bindFolderTiles(store, session, container) {
  let pressedAt = 0;
  let pressX = 0;
  let pressY = 0;
  delegate(container, 'mousedown', '.grid-item.folder', (event) => {
    pressedAt = Date.now();
    pressX = event.clientX;
    pressY = event.clientY;
  });
  delegate(container, 'click', '.grid-item.folder', (event, node) => {
    const quick = Date.now() - pressedAt < 300;
    const still = Math.abs(event.clientX - pressX) < 5 && Math.abs(event.clientY - pressY) < 5;
    if (quick && still) openFolder(store, session, Number(node.dataset.pageIdx), Number(node.dataset.itemIdx));
  });
}

export function bindFolderWindow(store, session) {
  bindFolderTiles(store, session, el['pages-row']);
  bindFolderTiles(store, session, el['dock-grid']);
  bindDrags(store, session);
  bindNameField(store, session);
  delegate(el['folder-pages'], 'click', '.folder-add-page', () =>
    editOpenFolder(store, session, (raw, place) => edits.addFolderPage(raw, place)));
  delegate(el['folder-pages'], 'click', '.page-delete', (event, button) =>
    editOpenFolder(store, session, (raw, place) => edits.removeFolderPage(raw, place, Number(button.dataset.folderPageIdx))));
  el['folder-close'].addEventListener('click', () => closeFolder(session));
  el['folder-modal'].addEventListener('keydown', (event) => {
    if (event.key === 'Escape' && !event.defaultPrevented) {
      event.preventDefault();
      closeFolder(session);
    } else if (event.key === 'Tab') {
      keepTabInside(event);
    }
  });
  el['folder-modal'].addEventListener('click', (event) => {
    if (event.target === el['folder-modal']) closeFolder(session);
  });
}

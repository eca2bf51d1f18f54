// Gridlark's editor page. One global scope shared with layout-logic.js; no framework.
// Sections follow the user's road through the app: shell and errors, layout model, grid
// drawing and editing, folder window, apply, app list and search, mass edits, backups,
// onboarding and device polling, update banner, start.
//
// Roles stay apart: functions that change `layout.raw` never touch the DOM, drawing functions
// never change `raw`, and event handlers glue the two through `runEdit`.
'use strict';

// ===== Error capture (installed before anything else runs) =====

const ERROR_LOG_LIMIT = 50;
const errorLog = [];

function appendToErrorLog(entry) {
  errorLog.push(entry);
  while (errorLog.length > ERROR_LOG_LIMIT) errorLog.shift();
}

window.addEventListener('error', (event) => {
  appendToErrorLog({
    time: new Date().toISOString(),
    msg: event.message,
    src: event.filename,
    line: event.lineno,
    col: event.colno,
    stack: event.error && event.error.stack,
  });
});

window.addEventListener('unhandledrejection', (event) => {
  const reason = event.reason;
  appendToErrorLog({
    time: new Date().toISOString(),
    msg: reason && reason.message ? reason.message : String(reason),
    stack: reason && reason.stack,
  });
});

function logError(operation, err) {
  appendToErrorLog({
    time: new Date().toISOString(),
    operation,
    code: (err && err.code) || 'unknown',
    msg: err && err.message,
    stack: err && err.stack,
  });
}

// ===== Page shell: settings, elements, API client =====

// Filled in from the application's own settings when the program is built.
const APP_SETTINGS = {
  version: '@GRIDLARK_VERSION@',
  serverPort: '@GRIDLARK_SERVER_PORT@',
  supportMailbox: '@GRIDLARK_SUPPORT_MAILBOX@',
  website: '@GRIDLARK_WEBSITE@',
  websiteText: '@GRIDLARK_WEBSITE_TEXT@',
  dataFolder: '~/.config/@GRIDLARK_APP_ID@',
};

const API_BASE = location.port === APP_SETTINGS.serverPort ? '' : 'http://localhost:' + APP_SETTINGS.serverPort;

const el = {};
for (const node of document.querySelectorAll('[id]')) el[node.id] = node;

function show(node) { node.classList.remove('hidden'); }
function hide(node) { node.classList.add('hidden'); }
function isShown(node) { return !node.classList.contains('hidden'); }

// An element holding `text` as plain text, never as markup.
function createTextElement(tagName, className, text) {
  const node = document.createElement(tagName);
  node.className = className;
  node.textContent = text || '';
  return node;
}

async function api(path, options = {}) {
  const headers = {};
  if (window.__GL_AUTH_TOKEN) headers.Authorization = 'Bearer ' + window.__GL_AUTH_TOKEN;
  Object.assign(headers, options.headers);
  const response = await fetch(API_BASE + path, { ...options, headers });
  if (response.status < 200 || response.status > 299) {
    let data = { code: 'unknown', detail: 'HTTP ' + response.status };
    try {
      const parsed = JSON.parse(await response.text());
      if (parsed && typeof parsed === 'object') data = parsed;
    } catch {
      // Not JSON (an HTML error page, an empty 401): keep the status text.
    }
    const error = new Error(data.detail);
    error.code = data.code;
    error.detail = data.detail;
    throw error;
  }
  return response.json();
}

function postJson(path, body) {
  return api(path, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) });
}

function openExternal(url) {
  postJson('/api/open-url', { url }).catch(() => {});
}

// ===== Page shell: error banner, feedback, footer, privacy =====

const ERROR_MESSAGES = {
  no_device: {
    title: 'No device connected',
    body: 'Plug in your iPhone and make sure to tap "Trust" on the phone.',
  },
  device_comm: {
    title: "Couldn't talk to your iPhone",
    body: 'Make sure your phone is unlocked and you\'ve tapped "Trust" on the device. Try unplugging and re-plugging the cable.',
  },
  layout_read: {
    title: "Couldn't read your home screen",
    body: 'Unlock your iPhone and try again. If it keeps failing, try a different USB cable.',
  },
  layout_push: {
    title: "Couldn't apply changes",
    body: 'Your phone may have disconnected. Reconnect and try again — your layout is safe.',
  },
  backup_not_found: {
    title: 'Backup not found',
    body: 'The backup file may have been deleted. Try another backup.',
  },
  backup_corrupt: {
    title: 'Backup file is damaged',
    body: "This backup can't be read. Try restoring a different one.",
  },
};
const FALLBACK_ERROR_MESSAGE = {
  title: 'Something went wrong',
  body: 'Try again. If it keeps happening, use the Feedback button to let us know.',
};
const BANNER_AUTO_HIDE_MS = 10000;
let bannerHideTimer = null;

function showBanner(title, body, isInfo) {
  el['error-banner-title'].textContent = title;
  el['error-banner-body'].textContent = body;
  el['error-banner'].classList.toggle('info-banner', isInfo);
  show(el['error-banner']);
  clearTimeout(bannerHideTimer);
  bannerHideTimer = setTimeout(hideBanner, BANNER_AUTO_HIDE_MS);
}

function hideBanner() {
  clearTimeout(bannerHideTimer);
  hide(el['error-banner']);
  el['error-banner'].classList.remove('info-banner');
}

function showError(err) {
  const code = err && err.code;
  const known = typeof code === 'string' && Object.prototype.hasOwnProperty.call(ERROR_MESSAGES, code);
  const message = known ? ERROR_MESSAGES[code] : FALLBACK_ERROR_MESSAGE;
  showBanner(message.title, message.body, false);
}

function showInfo(title, body) {
  showBanner(title, body, true);
}

function recentErrorLines() {
  return errorLog.slice(-5).map((entry) =>
    entry.time + ': [' + (entry.operation || '-') + '] ' + (entry.code || '') + ' ' + entry.msg);
}

function feedbackMailBody() {
  const recent = recentErrorLines();
  return [
    'Hi Gridlark team,',
    '',
    '[Describe what happened or your suggestion here]',
    '',
    '[Attach screenshots of the issue or suggestion]',
    '',
    '--- Device Info (auto-filled) ---',
    'Device: ' + (el['status-text'].textContent || 'Unknown'),
    'App version: ' + APP_SETTINGS.version,
    'Platform: ' + navigator.platform,
    recent.length ? '\nRecent errors:\n' + recent.join('\n') : '',
  ].join('\n');
}

function openFeedbackEmail() {
  openExternal('mailto:' + APP_SETTINGS.supportMailbox + '?subject=' + encodeURIComponent('Gridlark Feedback') +
    '&body=' + encodeURIComponent(feedbackMailBody()));
}

el['error-banner-dismiss'].addEventListener('click', hideBanner);
el['btn-feedback'].addEventListener('click', openFeedbackEmail);
el['onboarding-feedback-link'].addEventListener('click', (event) => {
  event.preventDefault();
  openFeedbackEmail();
});
el['link-website'].textContent = APP_SETTINGS.websiteText;
el['link-website'].href = APP_SETTINGS.website;
el['link-website'].addEventListener('click', (event) => {
  event.preventDefault();
  openExternal(APP_SETTINGS.website);
});
el['privacy-data-folder'].textContent = APP_SETTINGS.dataFolder;
el['btn-privacy'].addEventListener('click', () => show(el['privacy-modal']));
el['privacy-modal-close'].addEventListener('click', () => hide(el['privacy-modal']));
el['privacy-modal'].addEventListener('click', (event) => {
  if (event.target === el['privacy-modal']) hide(el['privacy-modal']);
});

// ===== Layout model =====

let layout = null;
let icons = {};
let layoutSource = 'device';
let activeBackupFilename = null;

function isObject(value) {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}
function isFolder(item) { return isObject(item) && item.listType === 'folder'; }
function isWidget(item) { return isObject(item) && !!item.gridSize; }
function isApp(item) { return isObject(item) && !isFolder(item) && !isWidget(item); }
function iconKey(item) { return isObject(item) ? item.bundleIdentifier || item.displayIdentifier : undefined; }
function folderPages(folder) { return Array.isArray(folder.iconLists) ? folder.iconLists : []; }
function folderApps(folder) { return folderPages(folder).flatMap((page) => (Array.isArray(page) ? page : [])); }

// A layout as the server sent it, made safe to index: `raw` an array whose every element is a
// list, with the dock first. Unknown fields stay as they are.
function adoptLayout(answer) {
  const next = isObject(answer) ? answer : {};
  if (!Array.isArray(next.raw)) next.raw = [];
  if (next.raw.length === 0) next.raw.push([]);
  for (let i = 0; i < next.raw.length; i++) {
    if (!Array.isArray(next.raw[i])) next.raw[i] = [];
  }
  layout = next;
  rebuildLayoutFromRaw();
}

function rebuildLayoutFromRaw() {
  layout.dock = layout.raw[0];
  layout.pages = layout.raw.slice(1);
}

// The list addressed by a page index: -1 is the dock, p is raw[p + 1].
function listAt(pageIdx) {
  return layout.raw[pageIdx + 1];
}

function iconSource(bundleId) {
  const data = bundleId && Object.prototype.hasOwnProperty.call(icons, bundleId) ? icons[bundleId] : null;
  return typeof data === 'string' && data ? 'data:image/png;base64,' + data : null;
}

function showEditorWithLayout() {
  show(el.editor);
  hide(el['empty-placeholder']);
  show(el['pages-row']);
  show(el['dock-section']);
}

// A failed load changes nothing: the editor keeps showing (and applying) what it showed, so
// unapplied edits survive an unplugged cable.
async function loadLayout() {
  show(el.loading);
  hide(el.editor);
  el['btn-refresh'].disabled = true;
  try {
    const answer = await api('/api/layout');
    const answerIcons = await api('/api/icons/batch');
    adoptLayout(answer);
    layoutSource = 'device';
    activeBackupFilename = null;
    icons = answerIcons;
    clearUndoHistory();
    render();
    showEditorWithLayout();
    el['btn-refresh'].classList.remove('wiggle');
    el['btn-apply'].disabled = false;
    el['btn-mass-edit'].disabled = false;
  } catch (err) {
    logError('load_layout', err);
    showError(err);
  } finally {
    hide(el.loading);
    show(el.editor);
    el['btn-refresh'].disabled = false;
  }
}

el['btn-refresh'].addEventListener('click', loadLayout);

// ===== Grid drawing =====

function render() {
  renderPages();
  renderDock();
  updateUndoButtons();
}

function renderPages() {
  const row = el['pages-row'];
  row.replaceChildren();
  layout.pages.forEach((page, pageIdx) => row.appendChild(createPageScreen(page, pageIdx)));
  if (layout.pages.length < MAX_PAGES) row.appendChild(createAddPageScreen());
}

function createPageScreen(page, pageIdx) {
  const screen = document.createElement('div');
  screen.className = 'phone-screen';
  screen.dataset.zone = 'page';
  screen.dataset.pageIdx = pageIdx;
  screen.appendChild(createPageToolbar(page, pageIdx));

  const grid = document.createElement('div');
  grid.className = 'page-grid';
  page.forEach((item, itemIdx) => grid.appendChild(createGridItem(item, 'page', pageIdx, itemIdx)));
  const emptyCells = Math.max(0, GRID_CELLS - getPageCellCount(page));
  for (let k = 0; k < emptyCells; k++) grid.appendChild(createEmptyCell('page', pageIdx, page.length + k));
  screen.appendChild(grid);
  return screen;
}

function createToolButton(text, title, className, onClick) {
  const button = document.createElement('button');
  button.type = 'button';
  button.className = 'page-tool ' + className;
  button.textContent = text;
  button.title = title;
  button.addEventListener('click', onClick);
  return button;
}

function createPageToolbar(page, pageIdx) {
  const toolbar = document.createElement('div');
  toolbar.className = 'page-toolbar';
  const label = document.createElement('span');
  label.className = 'page-label';
  label.textContent = 'Page ' + (pageIdx + 1);
  toolbar.appendChild(label);
  if (pageIdx > 0) {
    toolbar.appendChild(createToolButton('←', 'Swap with Page ' + pageIdx, 'page-move-left',
      () => swapPages(pageIdx, pageIdx - 1)));
  }
  if (pageIdx < layout.pages.length - 1) {
    toolbar.appendChild(createToolButton('→', 'Swap with Page ' + (pageIdx + 2), 'page-move-right',
      () => swapPages(pageIdx, pageIdx + 1)));
  }
  if (page.length === 0) {
    toolbar.appendChild(createToolButton('×', 'Delete empty page', 'page-delete', () => deletePage(pageIdx)));
  }
  return toolbar;
}

function createAddPageScreen() {
  const screen = document.createElement('div');
  screen.className = 'phone-screen add-page-screen';
  screen.textContent = '+ Add Page';
  screen.addEventListener('click', addPage);
  return screen;
}

function renderDock() {
  const grid = el['dock-grid'];
  grid.replaceChildren();
  layout.dock.forEach((item, itemIdx) => grid.appendChild(createGridItem(item, 'dock', -1, itemIdx)));
  for (let slot = layout.dock.length; slot < 4; slot++) {
    const placeholder = document.createElement('div');
    placeholder.className = 'dock-slot';
    attachCellDropHandlers(placeholder, (source) => moveItem(source, dockEndTarget()));
    grid.appendChild(placeholder);
  }
}

function markItemElement(node, zone, pageIdx, itemIdx, folder) {
  node.dataset.zone = zone;
  node.dataset.pageIdx = pageIdx;
  node.dataset.itemIdx = itemIdx;
  node.dataset.isFolder = folder ? '1' : '0';
}

function createIconImage(bundleId, alt) {
  const src = iconSource(bundleId);
  if (!src) return null;
  const img = document.createElement('img');
  img.src = src;
  img.alt = alt || '';
  img.draggable = false;
  return img;
}

function createGridItem(item, zone, pageIdx, itemIdx) {
  const node = document.createElement('div');
  node.className = 'grid-item';
  markItemElement(node, zone, pageIdx, itemIdx, isFolder(item));
  if (!isObject(item)) {
    // A text or null entry holds its cell but shows nothing and takes no drops.
    node.classList.add('grid-filler');
    return node;
  }
  if (isWidget(item)) {
    fillWidgetElement(node, item, zone, pageIdx, itemIdx);
  } else if (isFolder(item)) {
    fillFolderElement(node, item, zone, pageIdx, itemIdx);
  } else {
    fillAppElement(node, item);
  }
  if (!isWidget(item)) {
    node.draggable = true;
    attachItemDragHandlers(node, { zone, pageIdx, itemIdx });
  }
  attachItemDropHandlers(node);
  return node;
}

function fillAppElement(node, item) {
  const frame = document.createElement('div');
  frame.className = 'app-icon';
  const img = createIconImage(iconKey(item), item.displayName);
  if (img) frame.appendChild(img);
  node.append(frame, createTextElement('div', 'item-label', item.displayName));
  if (item.displayName) node.title = item.displayName;
}

function fillFolderElement(node, folder, zone, pageIdx, itemIdx) {
  node.classList.add('folder');
  node.title = 'Click to open folder';
  const frame = document.createElement('div');
  frame.className = 'app-icon folder-icon';
  for (const app of folderApps(folder).slice(0, FOLDER_PAGE_MAX)) {
    const mini = document.createElement('div');
    mini.className = 'folder-mini';
    const img = createIconImage(iconKey(app), '');
    if (img) mini.appendChild(img);
    frame.appendChild(mini);
  }
  node.append(frame, createTextElement('div', 'item-label', folder.displayName));
  attachFolderClick(node, zone, pageIdx, itemIdx);
}

function lastDotPart(text) {
  return typeof text === 'string' && text ? text.split('.').pop() : '';
}

function widgetName(widget) {
  return lastDotPart(widget.containerBundleIdentifier) || lastDotPart(widget.widgetIdentifier);
}

function createWidgetTitle(bundleId, name, className) {
  const line = document.createElement('div');
  line.className = className;
  const frame = createIconImage(bundleId, '');
  if (frame) {
    frame.className = 'widget-icon';
    line.appendChild(frame);
  }
  const text = document.createElement('span');
  text.textContent = name;
  line.appendChild(text);
  return line;
}

function fillWidgetElement(node, widget, zone, pageIdx, itemIdx) {
  node.classList.add('widget', 'size-' + widget.gridSize);
  const body = document.createElement('div');
  body.className = 'widget-body';
  const stack = Array.isArray(widget.elements) ? widget.elements : [];
  if (stack.length > 0) {
    body.appendChild(createWidgetTitle(null, 'Smart Stack', 'widget-title'));
    for (const element of stack) {
      const part = isObject(element) ? element : {};
      body.appendChild(createWidgetTitle(part.containerBundleIdentifier, widgetName(part), 'stack-line'));
    }
  } else {
    body.appendChild(createWidgetTitle(widget.containerBundleIdentifier, widgetName(widget) || 'Widget', 'widget-title'));
  }
  const dims = getWidgetDims(widget);
  if (dims) {
    const tag = document.createElement('span');
    tag.className = 'size-tag';
    tag.textContent = dims.label;
    body.appendChild(tag);
  }
  const nudges = createNudgeButtons(widget, zone, pageIdx, itemIdx, dims);
  if (nudges) body.appendChild(nudges);
  node.appendChild(body);
}

const NUDGE_BUTTONS = [
  { direction: 'up', text: '↑', title: 'Move up' },
  { direction: 'down', text: '↓', title: 'Move down' },
  { direction: 'left', text: '←', title: 'Move left', narrowOnly: true },
  { direction: 'right', text: '→', title: 'Move right', narrowOnly: true },
];

function createNudgeButtons(widget, zone, pageIdx, itemIdx, dims) {
  const list = listAt(pageIdx);
  const narrow = !dims || dims.cols < GRID_COLS;
  const group = document.createElement('div');
  group.className = 'nudge-buttons';
  for (const spec of NUDGE_BUTTONS) {
    if (spec.narrowOnly && !narrow) continue;
    if (getNudgeTarget(list, itemIdx, spec.direction) <= 0) continue;
    const button = document.createElement('button');
    button.type = 'button';
    button.className = 'nudge-btn nudge-' + spec.direction;
    button.textContent = spec.text;
    button.title = spec.title;
    button.addEventListener('click', (event) => {
      event.stopPropagation();
      nudgeWidget(zone, pageIdx, itemIdx, spec.direction);
    });
    group.appendChild(button);
  }
  return group.childElementCount ? group : null;
}

function createEmptyCell(zone, pageIdx, insertIdx) {
  const cell = document.createElement('div');
  cell.className = 'empty-cell';
  cell.dataset.zone = zone;
  cell.dataset.pageIdx = pageIdx;
  cell.dataset.insertIdx = insertIdx;
  attachEmptyCellDropHandlers(cell);
  return cell;
}

// ===== Editing: undo history and the edit pattern =====

let undoStack = [];
let redoStack = [];

function clearUndoHistory() {
  undoStack = [];
  redoStack = [];
}

function saveUndoState() {
  undoStack.push(JSON.stringify(layout.raw));
  redoStack = [];
  updateUndoButtons();
}

function updateUndoButtons() {
  el['btn-undo'].disabled = undoStack.length === 0;
  el['btn-redo'].disabled = redoStack.length === 0;
  el['btn-apply'].disabled = !layout;
}

function redrawAfterEdit() {
  rebuildLayoutFromRaw();
  render();
  refreshOpenFolder();
}

// Runs one user edit: `change` mutates layout.raw and answers false when it refused (then no
// snapshot is kept). A snapshot is taken before the change, so Undo restores the old raw.
function runEdit(change) {
  if (!layout) return false;
  const snapshot = JSON.stringify(layout.raw);
  if (change(layout.raw) === false) return false;
  undoStack.push(snapshot);
  redoStack = [];
  redrawAfterEdit();
  return true;
}

function restoreSnapshot(from, to) {
  if (!layout || from.length === 0) return;
  to.push(JSON.stringify(layout.raw));
  layout.raw = JSON.parse(from.pop());
  redrawAfterEdit();
}

function undo() { restoreSnapshot(undoStack, redoStack); }
function redo() { restoreSnapshot(redoStack, undoStack); }

el['btn-undo'].addEventListener('click', undo);
el['btn-redo'].addEventListener('click', redo);

// ===== Editing: operations on raw =====

// Pushes the surplus of every page beyond GRID_CELLS onto the front of the next page.
function cascadeOverflow(raw = layout.raw) {
  for (let p = 1; p < raw.length; p++) {
    while (getPageCellCount(raw[p]) > GRID_CELLS && raw[p].length > 0) {
      if (p === raw.length - 1) raw.push([]);
      raw[p + 1].unshift(raw[p].pop());
    }
  }
}

function getDraggedItem(source) {
  const list = listAt(source.pageIdx);
  if (!list) return undefined;
  const item = list[source.itemIdx];
  if (source.zone !== 'folder') return item;
  const page = isFolder(item) ? folderPages(item)[source.folderPageIdx] : undefined;
  return Array.isArray(page) ? page[source.folderAppIdx] : undefined;
}

// Takes the dragged item out of the layout and returns it, with whether its folder vanished.
function takeFromSource(source) {
  const list = listAt(source.pageIdx);
  if (source.zone !== 'folder') return { item: list.splice(source.itemIdx, 1)[0], folderRemoved: false };
  const folder = list[source.itemIdx];
  const item = folder.iconLists[source.folderPageIdx].splice(source.folderAppIdx, 1)[0];
  folder.iconLists = folder.iconLists.filter((page) => Array.isArray(page) && page.length > 0);
  const folderRemoved = folder.iconLists.length === 0;
  if (folderRemoved) list.splice(source.itemIdx, 1);
  return { item, folderRemoved };
}

function removeFromSource(source) {
  return takeFromSource(source).item;
}

// The index `displayedIdx` of list `pageIdx` after the source has been taken out.
function indexAfterRemoval(source, folderRemoved, pageIdx, displayedIdx) {
  if (source.pageIdx !== pageIdx) return displayedIdx;
  const removedBefore = (source.zone !== 'folder' || folderRemoved) && source.itemIdx < displayedIdx;
  return removedBefore ? displayedIdx - 1 : displayedIdx;
}

function sameSlot(source, target) {
  return source.zone !== 'folder' && source.zone === target.zone &&
    source.pageIdx === target.pageIdx && source.itemIdx === target.itemIdx;
}

function moveItemInRaw(source, target) {
  if (sameSlot(source, target)) return false;
  if (target.zone === 'dock' && source.zone !== 'dock' && layout.raw[0].length >= 4) return false;
  if (getDraggedItem(source) === undefined) return false;
  const { item, folderRemoved } = takeFromSource(source);
  const list = listAt(target.pageIdx);
  const index = indexAfterRemoval(source, folderRemoved, target.pageIdx, target.itemIdx);
  list.splice(Math.max(0, Math.min(index, list.length)), 0, item);
  if (target.zone !== 'dock') cascadeOverflow();
  return true;
}

function createFolderInRaw(source, target) {
  const dragged = getDraggedItem(source);
  if (!isApp(dragged) || !isApp(listAt(target.pageIdx)[target.itemIdx]) || sameSlot(source, target)) return false;
  const { item, folderRemoved } = takeFromSource(source);
  const list = listAt(target.pageIdx);
  const index = indexAfterRemoval(source, folderRemoved, target.pageIdx, target.itemIdx);
  list[index] = { displayName: 'New Folder', listType: 'folder', iconLists: [[list[index], item]] };
  cascadeOverflow();
  return true;
}

function folderHasRoom(folder) {
  const pages = folderPages(folder);
  return pages.length < MAX_FOLDER_PAGES || pages.some((page) => !Array.isArray(page) || page.length < FOLDER_PAGE_MAX);
}

function moveIntoFolderInRaw(source, folderTarget) {
  const dragged = getDraggedItem(source);
  if (!isApp(dragged)) return false;
  const targetBefore = listAt(folderTarget.pageIdx)[folderTarget.itemIdx];
  if (!isFolder(targetBefore) || !folderHasRoom(targetBefore)) return false;
  const { item, folderRemoved } = takeFromSource(source);
  const index = indexAfterRemoval(source, folderRemoved, folderTarget.pageIdx, folderTarget.itemIdx);
  const folder = listAt(folderTarget.pageIdx)[index];
  if (!Array.isArray(folder.iconLists)) folder.iconLists = [];
  if (folder.iconLists.length === 0) folder.iconLists.push([]);
  let page = folder.iconLists.find((apps) => Array.isArray(apps) && apps.length < FOLDER_PAGE_MAX);
  if (!page) {
    page = [];
    folder.iconLists.push(page);
  }
  page.push(item);
  cascadeFolderOverflow(folder);
  return true;
}

function swapInRaw(source, target) {
  if (sameSlot(source, target)) return false;
  const from = listAt(source.pageIdx);
  const to = listAt(target.pageIdx);
  if (!from || !to || source.itemIdx >= from.length || target.itemIdx >= to.length) return false;
  [from[source.itemIdx], to[target.itemIdx]] = [to[target.itemIdx], from[source.itemIdx]];
  return true;
}

// Moves neighbours across the widget until it has travelled `distance` cells.
function nudgeInRaw(list, itemIdx, direction) {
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

function moveItem(source, target) { return runEdit(() => moveItemInRaw(source, target)); }
function createFolderFromDrop(source, target) { return runEdit(() => createFolderInRaw(source, target)); }
function moveItemIntoFolder(source, folderTarget) { return runEdit(() => moveIntoFolderInRaw(source, folderTarget)); }
function swapItems(source, target) { return runEdit(() => swapInRaw(source, target)); }

function nudgeWidget(zone, pageIdx, itemIdx, direction) {
  return runEdit(() => {
    const list = listAt(pageIdx);
    return Array.isArray(list) && nudgeInRaw(list, itemIdx, direction);
  });
}

function addPage() {
  return runEdit((raw) => {
    if (raw.length - 1 >= MAX_PAGES) return false;
    raw.push([]);
    return true;
  });
}

function deletePage(pageIdx) {
  return runEdit((raw) => {
    const page = raw[pageIdx + 1];
    if (!Array.isArray(page) || page.length > 0) return false;
    raw.splice(pageIdx + 1, 1);
    return true;
  });
}

function swapPages(idxA, idxB) {
  return runEdit((raw) => {
    if (idxA === idxB || !raw[idxA + 1] || !raw[idxB + 1]) return false;
    [raw[idxA + 1], raw[idxB + 1]] = [raw[idxB + 1], raw[idxA + 1]];
    return true;
  });
}

// ===== Editing: drag and drop =====

let dragSource = null;
let indicatedNode = null;
const DROP_INDICATORS = ['drop-left', 'drop-right', 'drop-into', 'drop-swap', 'drop-create-folder', 'drag-hover-cell'];

function beginDrag(event, source, node) {
  dragSource = source;
  node.classList.add('dragging');
  document.body.classList.add('is-dragging');
  for (const screen of el['pages-row'].querySelectorAll('.phone-screen[data-zone]')) screen.classList.add('drag-hover');
  el.dock.classList.add('drag-hover');
  event.dataTransfer.effectAllowed = 'move';
  event.dataTransfer.setData('text/plain', '');
}

function clearDropIndicators() {
  if (indicatedNode) indicatedNode.classList.remove(...DROP_INDICATORS);
  indicatedNode = null;
}

function showDropIndicator(node, indicator) {
  if (indicatedNode !== node) clearDropIndicators();
  node.classList.remove(...DROP_INDICATORS);
  node.classList.add(indicator);
  indicatedNode = node;
}

function clearAllDragState() {
  clearDropIndicators();
  for (const node of document.querySelectorAll('.dragging, .drag-hover')) node.classList.remove('dragging', 'drag-hover');
  document.body.classList.remove('is-dragging');
  dragSource = null;
}

function endDrag() {
  clearAllDragState();
}

function getDropZone(event, node) {
  const rect = node.getBoundingClientRect();
  const ratio = rect.width > 0 ? (event.clientX - rect.left) / rect.width : 0.5;
  const zone = ratio < 0.25 ? 'left' : ratio > 0.75 ? 'right' : 'center';
  if (zone === 'center' && node.dataset.zone === 'dock') return ratio < 0.5 ? 'left' : 'right';
  return zone;
}

function targetOf(node) {
  return { zone: node.dataset.zone, pageIdx: Number(node.dataset.pageIdx), itemIdx: Number(node.dataset.itemIdx) };
}

function insertBeside(source, target, side) {
  return { indicator: side === 'left' ? 'drop-left' : 'drop-right',
    run: () => moveItem(source, { ...target, itemIdx: side === 'left' ? target.itemIdx : target.itemIdx + 1 }) };
}

// What a drop of the dragged item on an item element would do, and its indicator.
function planDrop(source, node, pointerZone) {
  const target = targetOf(node);
  if (pointerZone !== 'center') return insertBeside(source, target, pointerZone);
  const dragged = getDraggedItem(source);
  const targetItem = listAt(target.pageIdx)[target.itemIdx];
  if (isFolder(targetItem)) {
    return isApp(dragged)
      ? { indicator: 'drop-into', run: () => moveItemIntoFolder(source, target) }
      : { indicator: 'drop-swap', run: () => swapItems(source, target) };
  }
  if (isApp(targetItem) && isApp(dragged)) {
    return { indicator: 'drop-create-folder', run: () => createFolderFromDrop(source, target) };
  }
  // An app taken out of a folder window is one app, not its folder: it never swaps places
  // with the folder's position, it goes beside the target instead.
  if (source.zone === 'folder') return insertBeside(source, target, 'right');
  return { indicator: 'drop-swap', run: () => swapItems(source, target) };
}

function attachItemDragHandlers(node, source) {
  node.addEventListener('dragstart', (event) => beginDrag(event, source, node));
  node.addEventListener('dragend', endDrag);
}

function attachItemDropHandlers(node) {
  node.addEventListener('dragover', (event) => {
    if (!dragSource) return;
    event.preventDefault();
    event.stopPropagation();
    event.dataTransfer.dropEffect = 'move';
    showDropIndicator(node, planDrop(dragSource, node, getDropZone(event, node)).indicator);
  });
  node.addEventListener('dragleave', () => {
    if (indicatedNode === node) clearDropIndicators();
  });
  node.addEventListener('drop', (event) => {
    event.preventDefault();
    event.stopPropagation();
    const source = dragSource;
    const plan = source && planDrop(source, node, getDropZone(event, node));
    clearAllDragState();
    if (plan) plan.run();
  });
}

// Empty cells and slots highlight alone while hovered and hand a drop to `onDrop(source)`.
function attachCellDropHandlers(cell, onDrop) {
  cell.addEventListener('dragover', (event) => {
    if (!dragSource) return;
    event.preventDefault();
    event.stopPropagation();
    event.dataTransfer.dropEffect = 'move';
    showDropIndicator(cell, 'drag-hover-cell');
  });
  cell.addEventListener('dragleave', () => {
    if (indicatedNode === cell) clearDropIndicators();
  });
  cell.addEventListener('drop', (event) => {
    event.preventDefault();
    event.stopPropagation();
    const source = dragSource;
    clearAllDragState();
    if (source) onDrop(source);
  });
}

function attachEmptyCellDropHandlers(cell) {
  attachCellDropHandlers(cell, (source) => moveItem(source, { ...targetOf(cell), itemIdx: Number(cell.dataset.insertIdx) }));
}

function dockEndTarget() {
  return { zone: 'dock', pageIdx: -1, itemIdx: layout.dock.length };
}

// A drop on the dock's own grid, between or around its slots, appends to the dock.
function setupDockDropZone() {
  const grid = el['dock-grid'];
  grid.addEventListener('dragover', (event) => {
    if (dragSource && event.target === grid) event.preventDefault();
  });
  grid.addEventListener('drop', (event) => {
    if (event.target !== grid) return;
    event.preventDefault();
    event.stopPropagation();
    const source = dragSource;
    clearAllDragState();
    if (source) moveItem(source, dockEndTarget());
  });
}

// A click on a folder opens it only when it was a click, not the end of a short drag.
function attachFolderClick(node, zone, pageIdx, itemIdx) {
  let pressedAt = 0;
  let pressX = 0;
  let pressY = 0;
  node.addEventListener('mousedown', (event) => {
    pressedAt = Date.now();
    pressX = event.clientX;
    pressY = event.clientY;
  });
  node.addEventListener('click', (event) => {
    const quick = Date.now() - pressedAt < 300;
    const still = Math.abs(event.clientX - pressX) < 5 && Math.abs(event.clientY - pressY) < 5;
    if (quick && still) openFolder(listAt(pageIdx)[itemIdx], zone, pageIdx, itemIdx);
  });
}

function isUndoShortcut(event) {
  return (event.ctrlKey || event.metaKey) && !event.altKey && String(event.key).toLowerCase() === 'z';
}

setupDockDropZone();
// The web view does not always deliver dragend; these make sure a drag never sticks.
document.addEventListener('dragover', (event) => {
  if (dragSource) event.preventDefault();
});
document.addEventListener('drop', (event) => {
  event.preventDefault();
  clearAllDragState();
});
document.addEventListener('mouseup', () => {
  if (document.body.classList.contains('is-dragging')) clearAllDragState();
});
document.addEventListener('keydown', (event) => {
  if (!isUndoShortcut(event)) return;
  event.preventDefault();
  if (event.shiftKey) redo();
  else undo();
}, true);

// ===== Folder window =====

const FOLDER_NAME_MAX = 50;
let openFolderRef = null;

function openFolderItem() {
  if (!openFolderRef || !layout) return undefined;
  const list = listAt(openFolderRef.pageIdx);
  return Array.isArray(list) ? list[openFolderRef.itemIdx] : undefined;
}

function openFolder(folder, zone, pageIdx, itemIdx) {
  if (!isFolder(folder)) return;
  openFolderRef = { pageIdx, itemIdx, folder };
  renderFolderModal();
  show(el['folder-modal']);
}

// After an edit the window shows its folder where that folder now stands; when the folder is
// gone (or the layout was replaced, as by undo) it shows whatever folder holds its position.
function relocateOpenFolder() {
  const { folder } = openFolderRef;
  for (let listIdx = 0; listIdx < layout.raw.length; listIdx++) {
    const itemIdx = layout.raw[listIdx].indexOf(folder);
    if (itemIdx >= 0) {
      openFolderRef = { pageIdx: listIdx - 1, itemIdx, folder };
      return;
    }
  }
  openFolderRef.folder = openFolderItem();
}

function refreshOpenFolder() {
  if (!openFolderRef) return;
  relocateOpenFolder();
  if (!isFolder(openFolderItem())) {
    closeFolder();
    return;
  }
  renderFolderModal();
}

function closeFolder() {
  hide(el['folder-modal']);
  openFolderRef = null;
}

function cutToNameLength(text) {
  return Array.from(text).slice(0, FOLDER_NAME_MAX).join('');
}

function renderFolderModal() {
  const folder = openFolderItem();
  if (document.activeElement !== el['folder-name']) el['folder-name'].textContent = folder.displayName || '';
  const row = document.createElement('div');
  row.className = 'folder-pages-row';
  const pages = folderPages(folder);
  pages.forEach((apps, folderPageIdx) => row.appendChild(createFolderPage(folder, apps, folderPageIdx, pages.length)));
  if (pages.length < MAX_FOLDER_PAGES) {
    const add = document.createElement('button');
    add.type = 'button';
    add.className = 'folder-add-page';
    add.textContent = '+ Add Page';
    add.addEventListener('click', addFolderPage);
    row.appendChild(add);
  }
  el['folder-pages'].replaceChildren(row);
}

function searchText() {
  return el['search-input'].value.trim().toLowerCase();
}

function createFolderPage(folder, apps, folderPageIdx, pageCount) {
  const block = document.createElement('div');
  block.className = 'folder-page';
  const list = Array.isArray(apps) ? apps : [];
  if (pageCount > 1) {
    const header = document.createElement('div');
    header.className = 'folder-page-header';
    const label = document.createElement('span');
    label.textContent = 'Page ' + (folderPageIdx + 1);
    header.appendChild(label);
    if (list.length === 0) {
      const remove = createToolButton('×', 'Remove empty page', 'page-delete', () => removeFolderPage(folderPageIdx));
      header.appendChild(remove);
    }
    block.appendChild(header);
  }
  const grid = document.createElement('div');
  grid.className = 'folder-grid';
  const query = searchText();
  list.forEach((app, folderAppIdx) => grid.appendChild(createFolderApp(app, folderPageIdx, folderAppIdx, query)));
  for (let slot = list.length; slot < FOLDER_PAGE_MAX; slot++) grid.appendChild(createFolderSlot(folderPageIdx));
  block.appendChild(grid);
  return block;
}

function createFolderApp(app, folderPageIdx, folderAppIdx, query) {
  const node = document.createElement('div');
  node.className = 'grid-item folder-app';
  const item = isObject(app) ? app : {};
  fillAppElement(node, item);
  const name = typeof item.displayName === 'string' ? item.displayName.toLowerCase() : '';
  if (query && name.includes(query)) node.classList.add('search-match');
  const source = { zone: 'folder', pageIdx: openFolderRef.pageIdx, itemIdx: openFolderRef.itemIdx, folderPageIdx, folderAppIdx };
  node.draggable = true;
  attachItemDragHandlers(node, source);
  node.addEventListener('dragover', (event) => {
    if (!isFromOpenFolder(dragSource)) return;
    event.preventDefault();
    event.stopPropagation();
    showDropIndicator(node, getDropZone(event, node) === 'right' ? 'drop-right' : 'drop-left');
  });
  node.addEventListener('dragleave', () => {
    if (indicatedNode === node) clearDropIndicators();
  });
  node.addEventListener('drop', (event) => {
    event.preventDefault();
    event.stopPropagation();
    const from = dragSource;
    const after = getDropZone(event, node) === 'right';
    clearAllDragState();
    if (isFromOpenFolder(from)) reorderInFolder(from, folderPageIdx, folderAppIdx, after);
  });
  return node;
}

function createFolderSlot(folderPageIdx) {
  const slot = document.createElement('div');
  slot.className = 'folder-slot';
  attachCellDropHandlers(slot, (source) => dropIntoFolderSlot(source, folderPageIdx));
  return slot;
}

function isFromOpenFolder(source) {
  return !!source && !!openFolderRef && source.zone === 'folder' &&
    source.pageIdx === openFolderRef.pageIdx && source.itemIdx === openFolderRef.itemIdx;
}

// ----- folder edits on raw -----

function reorderInFolder(source, folderPageIdx, folderAppIdx, after) {
  if (source.folderPageIdx === folderPageIdx && source.folderAppIdx === folderAppIdx) return false;
  return runEdit(() => {
    const folder = openFolderItem();
    const [app] = folder.iconLists[source.folderPageIdx].splice(source.folderAppIdx, 1);
    let index = folderAppIdx;
    if (source.folderPageIdx === folderPageIdx && source.folderAppIdx < folderAppIdx) index -= 1;
    if (after) index += 1;
    folder.iconLists[folderPageIdx].splice(index, 0, app);
    cascadeFolderOverflow(folder);
  });
}

function dropIntoFolderSlot(source, folderPageIdx) {
  if (!isFromOpenFolder(source) && !isApp(getDraggedItem(source))) return false;
  return runEdit(() => {
    const folder = openFolderItem();
    const app = isFromOpenFolder(source)
      ? folder.iconLists[source.folderPageIdx].splice(source.folderAppIdx, 1)[0]
      : removeFromSource(source);
    folder.iconLists[folderPageIdx].push(app);
    cascadeFolderOverflow(folder);
  });
}

function addFolderPage() {
  return runEdit(() => {
    const folder = openFolderItem();
    if (!Array.isArray(folder.iconLists)) folder.iconLists = [];
    if (folder.iconLists.length >= MAX_FOLDER_PAGES) return false;
    folder.iconLists.push([]);
  });
}

function removeFolderPage(folderPageIdx) {
  return runEdit(() => {
    const pages = folderPages(openFolderItem());
    if (pages.length < 2 || (Array.isArray(pages[folderPageIdx]) && pages[folderPageIdx].length > 0)) return false;
    pages.splice(folderPageIdx, 1);
  });
}

function renameOpenFolder(name) {
  return runEdit(() => {
    const folder = openFolderItem();
    if (!name || name === folder.displayName) return false;
    folder.displayName = name;
  });
}

// ----- the editable name -----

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

function limitFolderNameField() {
  const field = el['folder-name'];
  if (Array.from(field.textContent).length > FOLDER_NAME_MAX) {
    field.textContent = cutToNameLength(field.textContent);
    placeCaretAtEnd(field);
  }
}

function setupFolderNameField() {
  const field = el['folder-name'];
  field.addEventListener('paste', (event) => {
    event.preventDefault();
    const text = (event.clipboardData ? event.clipboardData.getData('text/plain') : '').replace(/[\r\n\t]+/g, ' ');
    insertPlainText(cutToNameLength(text));
    limitFolderNameField();
  });
  field.addEventListener('input', limitFolderNameField);
  field.addEventListener('blur', () => {
    const name = cutToNameLength(field.textContent.trim());
    const folder = openFolderItem();
    if (!isFolder(folder)) return;
    if (!renameOpenFolder(name)) field.textContent = folder.displayName || '';
  });
  field.addEventListener('keydown', (event) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      field.blur();
    } else if (event.key === 'Escape') {
      event.preventDefault();
      const folder = openFolderItem();
      field.textContent = (folder && folder.displayName) || '';
      field.blur();
    }
  });
}

setupFolderNameField();
el['folder-close'].addEventListener('click', closeFolder);
el['folder-modal'].addEventListener('click', (event) => {
  if (event.target === el['folder-modal']) closeFolder();
});

// ===== Apply =====

const APPLY_BUTTON_TEXT = 'Apply to iPhone';
const PUSH_IDENTITY_FIELDS = ['bundleIdentifier', 'displayIdentifier', 'listType', 'gridSize'];

// `state` styles the button while an apply runs: 'busy', 'warn', 'failed' or '' for none.
function setApplyButton(text, enabled, state = '') {
  const button = el['btn-apply'];
  button.textContent = text;
  button.disabled = !enabled;
  button.classList.toggle('apply-busy', state === 'busy');
  button.classList.toggle('apply-warn', state === 'warn');
  button.classList.toggle('apply-failed', state === 'failed');
}

function restoreApplyButton() {
  setApplyButton(APPLY_BUTTON_TEXT, true);
}

// The first page from page 1 on with room for `item`, or a new page appended for it.
function pageWithRoomFor(raw, item) {
  const cells = getWidgetCellCount(item);
  for (let p = 1; p < raw.length; p++) {
    if (getPageCellCount(raw[p]) + cells <= GRID_CELLS) return raw[p];
  }
  const page = [];
  raw.push(page);
  return page;
}

function moveDockSurplusToPages(raw) {
  const dockSize = raw[0].length;
  if (dockSize <= 4) return [];
  const surplus = raw[0].splice(4);
  for (const item of surplus) pageWithRoomFor(raw, item).push(item);
  return ['Dock had ' + dockSize + ' items — moved ' + surplus.length + ' to pages'];
}

function reportOverfullPages(raw) {
  const messages = [];
  for (let p = 1; p < raw.length; p++) {
    const cells = getPageCellCount(raw[p]);
    if (cells > GRID_CELLS) {
      messages.push('Page ' + p + ' had ' + cells + ' cells (max ' + GRID_CELLS + ') — overflowing items moved');
    }
  }
  return messages;
}

// Empty folders leave the pages; every other folder gets its folder pages rebalanced, silently.
function repairPageFolders(raw) {
  const messages = [];
  for (let p = 1; p < raw.length; p++) {
    const page = raw[p];
    for (let i = page.length - 1; i >= 0; i--) {
      const item = page[i];
      if (!isFolder(item)) continue;
      if (folderApps(item).length > 0) {
        cascadeFolderOverflow(item);
        continue;
      }
      page.splice(i, 1);
      const name = typeof item.displayName === 'string' ? item.displayName : '';
      messages.push('Removed empty folder "' + name + '" from Page ' + p);
    }
  }
  return messages;
}

function removeEmptyPagesAfterFirst(raw) {
  const messages = [];
  for (let p = raw.length - 1; p >= 2; p--) {
    if (raw[p].length > 0) continue;
    raw.splice(p, 1);
    messages.push('Removed empty Page ' + p);
  }
  return messages;
}

// Brings `raw` within the home screen's limits in place; answers what had to be repaired.
function repairLayoutForPush(raw) {
  const sizeMessages = [...moveDockSurplusToPages(raw), ...reportOverfullPages(raw)];
  if (sizeMessages.length > 0) cascadeOverflow(raw);
  return [...sizeMessages, ...repairPageFolders(raw), ...removeEmptyPagesAfterFirst(raw)];
}

// A visible repair is drawn and kept as one undoable step, so the user can review it.
function validateLayout() {
  let messages = [];
  runEdit((raw) => {
    messages = repairLayoutForPush(raw);
    return messages.length > 0;
  });
  return messages;
}

function isPushableItem(entry) {
  return isObject(entry) && PUSH_IDENTITY_FIELDS.some((field) => !!entry[field]);
}

function copyItemForPush(item) {
  const copy = { ...item };
  if (isFolder(copy) && 'iconLists' in copy) {
    copy.iconLists = Array.isArray(copy.iconLists)
      ? copy.iconLists.filter(Array.isArray).map((apps) => apps.filter(isPushableItem))
      : [];
  }
  return copy;
}

// A cleaned copy to send: only identifiable items, folder pages as lists. `raw` stays as it is.
function sanitizeLayoutForPush(raw) {
  if (!Array.isArray(raw)) return raw;
  return raw.map((list) => (Array.isArray(list) ? list.filter(isPushableItem).map(copyItemForPush) : []));
}

async function phoneIsAttached() {
  let status;
  try {
    status = await api('/api/device');
  } catch {
    showError({ code: 'device_comm' });
    return false;
  }
  if (status && status.connected) return true;
  showError({ code: 'no_device' });
  return false;
}

async function loadBackAfterApply() {
  try {
    adoptLayout(await api('/api/layout?postpush=1'));
    layoutSource = 'device';
    icons = await api('/api/icons/batch');
    clearUndoHistory();
    render();
    refreshOpenFolder();
  } catch {
    showInfo('Apply succeeded', "Couldn't load back from your phone. Reconnect and tap Load to verify your layout.");
  }
}

async function applyLayout() {
  if (!layout) return;
  if (layoutSource === 'backup') {
    showInfo('Applying from backup', "Apps you've deleted since this backup was saved will be skipped by iOS.");
  }
  setApplyButton('Checking device...', false, 'busy');
  if (!(await phoneIsAttached())) {
    restoreApplyButton();
    return;
  }
  setApplyButton('Validating...', false, 'busy');
  const fixes = validateLayout();
  if (fixes.length > 0) {
    console.warn('Pre-push fixes:\n' + fixes.join('\n'));
    setApplyButton('Fixed layout — apply again', true, 'warn');
    return;
  }
  setApplyButton('Applying...', false, 'busy');
  try {
    await postJson('/api/layout/apply', { raw: sanitizeLayoutForPush(layout.raw) });
  } catch (err) {
    setApplyButton('Apply failed — try again', true, 'failed');
    logError('push_layout', err);
    showError(err);
    return;
  }
  setApplyButton('Applied! Loading back...', false, 'busy');
  await loadBackAfterApply();
  restoreApplyButton();
}

el['btn-apply'].addEventListener('click', applyLayout);

// ===== App list and search =====

let appListSelected = null;

function itemName(item) {
  return isObject(item) && typeof item.displayName === 'string' ? item.displayName : '';
}

function searchEntry(item, zone, pageIdx, itemIdx) {
  return { name: itemName(item), bid: iconKey(item), zone, pageIdx, itemIdx, folderName: null };
}

function folderSearchEntries(folder, pageIdx, itemIdx) {
  const entries = [];
  folderPages(folder).forEach((apps, folderPageIdx) => {
    if (!Array.isArray(apps)) return;
    apps.forEach((app, folderAppIdx) => {
      if (!itemName(app)) return;
      entries.push({ ...searchEntry(app, 'folder', pageIdx, itemIdx), folderPageIdx, folderAppIdx,
        folderName: itemName(folder) });
    });
  });
  return entries;
}

// Every named item where the user can find it: the dock first, then the pages in order.
function getSearchableApps() {
  if (!layout) return [];
  const entries = [];
  layout.dock.forEach((item, itemIdx) => {
    if (itemName(item)) entries.push(searchEntry(item, 'dock', -1, itemIdx));
  });
  layout.pages.forEach((page, pageIdx) => page.forEach((item, itemIdx) => {
    if (isFolder(item)) entries.push(...folderSearchEntries(item, pageIdx, itemIdx));
    else if (itemName(item)) entries.push(searchEntry(item, 'page', pageIdx, itemIdx));
  }));
  return entries;
}

function nameContains(name, query) {
  return name.toLowerCase().includes(query.toLowerCase());
}

function drawnGridItems() {
  return document.querySelectorAll('#pages-row .grid-item, #dock-grid .grid-item');
}

function clearSearchMarks() {
  for (const node of drawnGridItems()) node.classList.remove('search-match');
  for (const badge of document.querySelectorAll('#pages-row .location-badge, #dock-grid .location-badge')) badge.remove();
}

function addLocationBadge(node, zone, pageIdx) {
  const badge = document.createElement('span');
  badge.className = 'location-badge';
  badge.textContent = zone === 'dock' ? 'Dock' : 'Page ' + (pageIdx + 1);
  node.appendChild(badge);
}

function applySearch(query) {
  clearSearchMarks();
  const active = query.length > 0;
  document.body.classList.toggle('search-active', active);
  el['search-clear'].classList.toggle('hidden', !active);
  if (active) markSearchMatches(query);
  refreshOpenFolder();
}

function markSearchMatches(query) {
  const matches = getSearchableApps().filter((entry) => nameContains(entry.name, query));
  const itemKey = (zone, pageIdx, itemIdx) => zone + ':' + pageIdx + ':' + itemIdx;
  const matchedItems = new Set(matches.filter((m) => m.zone !== 'folder').map((m) => itemKey(m.zone, m.pageIdx, m.itemIdx)));
  const matchedFolders = new Set(matches.filter((m) => m.zone === 'folder').map((m) => itemKey('page', m.pageIdx, m.itemIdx)));
  for (const node of drawnGridItems()) {
    const { zone } = node.dataset;
    const pageIdx = Number(node.dataset.pageIdx);
    const key = itemKey(zone, pageIdx, Number(node.dataset.itemIdx));
    if (matchedItems.has(key)) {
      node.classList.add('search-match');
      addLocationBadge(node, zone, pageIdx);
    }
    if (node.dataset.isFolder !== '1') continue;
    const folder = listAt(pageIdx)[Number(node.dataset.itemIdx)];
    if (matchedFolders.has(key) || nameContains(itemName(folder), query)) node.classList.add('search-match');
  }
}

// Sets the search text and follows it everywhere: grid highlights and, when open, the app list.
function setSearchText(text) {
  el['search-input'].value = text;
  applySearch(searchText());
  if (isShown(el['app-list-panel'])) renderAppList();
}

function onSearchInput() {
  const query = searchText();
  applySearch(query);
  if (query && layout) show(el['app-list-panel']);
  if (isShown(el['app-list-panel'])) renderAppList();
}

function clearSearchFromButton() {
  setSearchText('');
  el['search-input'].focus();
}

function onSearchShortcut(event) {
  if ((event.ctrlKey || event.metaKey) && String(event.key).toLowerCase() === 'f') {
    event.preventDefault();
    el['search-input'].focus();
    el['search-input'].select();
  } else if (event.key === 'Escape' && document.activeElement === el['search-input']) {
    setSearchText('');
    el['search-input'].blur();
  }
}

// --- App list ---

function appLocation(entry) {
  if (entry.zone === 'dock') return 'Dock';
  const page = 'Page ' + (entry.pageIdx + 1);
  return entry.zone === 'folder' ? page + ' / ' + entry.folderName : page;
}

function appListKey(entry) {
  return entry.bid ? 'bid:' + entry.bid : 'name:' + entry.name;
}

// One entry per app, however often it occurs, with all its locations; sorted by name.
function appListEntries() {
  const byKey = new Map();
  for (const entry of getSearchableApps()) {
    const key = appListKey(entry);
    if (!byKey.has(key)) byKey.set(key, { key, name: entry.name, bid: entry.bid, locations: [] });
    byKey.get(key).locations.push(appLocation(entry));
  }
  return [...byKey.values()].sort((a, b) => a.name.localeCompare(b.name));
}

// Looked up when the drag starts, so a row drawn before the latest edit still moves the right item.
function firstOccurrence(key) {
  const entry = getSearchableApps().find((candidate) => appListKey(candidate) === key);
  if (!entry) return null;
  const source = { zone: entry.zone, pageIdx: entry.pageIdx, itemIdx: entry.itemIdx };
  if (entry.zone === 'folder') Object.assign(source, { folderPageIdx: entry.folderPageIdx, folderAppIdx: entry.folderAppIdx });
  return source;
}

function createAppListIcon(bid) {
  const img = createIconImage(bid, '');
  if (img) {
    img.className = 'app-list-icon';
    return img;
  }
  const placeholder = document.createElement('div');
  placeholder.className = 'app-list-icon app-list-placeholder';
  return placeholder;
}

function createAppListRow(entry) {
  const row = document.createElement('div');
  row.className = 'app-list-row';
  row.classList.toggle('active', entry.key === appListSelected);
  row.draggable = true;
  const text = document.createElement('div');
  text.className = 'app-list-text';
  const name = document.createElement('div');
  name.className = 'app-list-name';
  name.textContent = entry.name;
  const where = document.createElement('div');
  where.className = 'app-list-locations';
  where.textContent = entry.locations.join(', ');
  text.append(name, where);
  row.append(createAppListIcon(entry.bid), text);
  row.addEventListener('click', () => selectAppListEntry(entry));
  row.addEventListener('dragstart', (event) => {
    const source = firstOccurrence(entry.key);
    if (source) beginDrag(event, source, row);
    else event.preventDefault();
  });
  row.addEventListener('dragend', () => {
    endDrag();
    renderAppList();
  });
  return row;
}

function renderAppList() {
  const query = searchText();
  const entries = appListEntries().filter((entry) => !query || nameContains(entry.name, query));
  const items = el['app-list-items'];
  const note = !layout ? 'Load your home screen to list its apps.' : 'No apps match.';
  items.replaceChildren(...(entries.length > 0 ? entries.map(createAppListRow)
    : [createTextElement('div', 'app-list-note', note)]));
}

function selectAppListEntry(entry) {
  const deselect = appListSelected === entry.key;
  appListSelected = deselect ? null : entry.key;
  setSearchText(deselect ? '' : entry.name);
}

function clearAppListHighlight() {
  appListSelected = null;
  setSearchText('');
}

function closeAppList() {
  hide(el['app-list-panel']);
  clearAppListHighlight();
}

function toggleAppList() {
  if (isShown(el['app-list-panel'])) {
    closeAppList();
    return;
  }
  show(el['app-list-panel']);
  renderAppList();
  el['search-input'].focus();
}

el['search-input'].addEventListener('input', onSearchInput);
el['search-clear'].addEventListener('click', clearSearchFromButton);
document.addEventListener('keydown', onSearchShortcut);
el['btn-app-list'].addEventListener('click', toggleAppList);
el['app-list-close'].addEventListener('click', closeAppList);

// ===== Mass edits =====

function sortName(item) {
  return itemName(item).toLowerCase();
}

function filledCells(page) {
  return page.reduce((sum, item) => (item === null ? sum : sum + getWidgetCellCount(item)), 0);
}

// Puts `item` into the first free position (null) of `page`, or after its last element.
function placeInFirstFree(page, item) {
  const free = page.indexOf(null);
  if (free >= 0) page[free] = item;
  else page.push(item);
}

// Apps and folders in name order around widgets that keep their page and index.
function massEditSortAlpha(raw = layout.raw) {
  const widgets = [];
  const sortable = [];
  raw.slice(1).forEach((page, pageIdx) => page.forEach((item, index) => {
    if (isWidget(item)) widgets.push({ item, pageIdx, index });
    else if (isObject(item)) sortable.push(item);
  }));
  sortable.sort((a, b) => sortName(a).localeCompare(sortName(b)));

  const pages = [];
  for (const { item, pageIdx, index } of widgets) {
    while (pages.length <= pageIdx) pages.push([]);
    while (pages[pageIdx].length < index) pages[pageIdx].push(null);
    pages[pageIdx][index] = item;
  }
  let target = 0;
  for (const item of sortable) {
    const cells = getWidgetCellCount(item);
    while (target < pages.length && filledCells(pages[target]) + cells > GRID_CELLS) target++;
    if (target === pages.length) pages.push([]);
    placeInFirstFree(pages[target], item);
  }
  const packed = pages.map((page) => page.filter((item) => item !== null)).filter((page) => page.length > 0);
  raw.splice(1, raw.length - 1, ...packed);
}

// All page items in order, poured into as few pages as their cells need (at least one page).
function repackPages(raw = layout.raw) {
  const pages = [[]];
  let cells = 0;
  for (const item of raw.slice(1).flat()) {
    const itemCells = getWidgetCellCount(item);
    if (cells + itemCells > GRID_CELLS && pages[pages.length - 1].length > 0) {
      pages.push([]);
      cells = 0;
    }
    pages[pages.length - 1].push(item);
    cells += itemCells;
  }
  raw.splice(1, raw.length - 1, ...pages);
}

function massEditDeleteFolders(raw = layout.raw) {
  for (let p = 1; p < raw.length; p++) {
    raw[p] = raw[p].flatMap((item) => (isFolder(item) && 'iconLists' in item ? folderApps(item) : [item]));
  }
  repackPages(raw);
}

// Keeps only the first item on each of the first `count` pages; the rest moves on behind them.
function massEditCleanPages(count, raw = layout.raw) {
  if (raw.length < 2) return false;
  const cleaned = Math.min(count, raw.length - 1);
  const overflow = [];
  for (let p = 1; p <= cleaned; p++) overflow.push(...raw[p].splice(1));
  let target = cleaned + 1;
  for (const item of overflow) {
    if (target === raw.length) raw.push([]);
    if (getPageCellCount(raw[target]) + getWidgetCellCount(item) > GRID_CELLS) {
      target++;
      if (target === raw.length) raw.push([]);
    }
    raw[target].push(item);
  }
  return true;
}

const MASS_EDITS = {
  'sort-alpha': (raw) => massEditSortAlpha(raw),
  'delete-folders': (raw) => massEditDeleteFolders(raw),
  'clean-1': (raw) => massEditCleanPages(1, raw),
  'clean-2': (raw) => massEditCleanPages(2, raw),
  'clean-3': (raw) => massEditCleanPages(3, raw),
};

function chooseMassEdit(action) {
  hide(el['mass-edit-menu']);
  if (Object.prototype.hasOwnProperty.call(MASS_EDITS, action)) runEdit(MASS_EDITS[action]);
}

el['btn-mass-edit'].addEventListener('click', () => el['mass-edit-menu'].classList.toggle('hidden'));
for (const option of el['mass-edit-menu'].querySelectorAll('[data-action]')) {
  option.addEventListener('click', () => chooseMassEdit(option.dataset.action));
}
document.addEventListener('click', (event) => {
  if (!el['mass-edit-dropdown'].contains(event.target)) hide(el['mass-edit-menu']);
});

// ===== Backups panel =====

const BACKUPS_SHOWN_AT_FIRST = 20;
const CLEAR_ARMED_MS = 3000;
const BACKUP_TAG_STYLES = { 'Original layout': 'tag-original', 'Applied to iPhone': 'tag-applied' };

let allBackups = [];
let showAllBackups = false;
const collapsedGroups = new Set();
let clearBackupsArmed = false;
let clearDisarmTimer = null;

function textField(entry, field) {
  return typeof entry[field] === 'string' ? entry[field] : '';
}

function backupDate(entry) {
  const seconds = Number(entry.timestamp);
  return new Date(Number.isFinite(seconds) ? seconds * 1000 : 0);
}

function sameCalendarDay(a, b) {
  return a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();
}

function daysBefore(date, days) {
  const earlier = new Date(date);
  earlier.setDate(earlier.getDate() - days);
  return earlier;
}

// "Today", "Yesterday", the weekday within the last seven days (to the clock time), else "Older".
function backupDayLabel(when, now = new Date()) {
  if (sameCalendarDay(when, now)) return 'Today';
  if (sameCalendarDay(when, daysBefore(now, 1))) return 'Yesterday';
  if (when >= daysBefore(now, 7)) return when.toLocaleDateString(undefined, { weekday: 'long' });
  return 'Older';
}

function backupTimeText(when, dayLabel) {
  const time = when.toLocaleTimeString(undefined, { hour: 'numeric', minute: '2-digit' });
  if (dayLabel !== 'Older') return time;
  return when.toLocaleDateString(undefined, { month: 'short', day: 'numeric' }) + ' ' + time;
}

// Consecutive entries with the same day label form one group.
function groupBackupsByDay(entries) {
  const now = new Date();
  const groups = [];
  for (const entry of entries) {
    const when = backupDate(entry);
    const label = backupDayLabel(when, now);
    if (groups.length === 0 || groups[groups.length - 1].label !== label) groups.push({ label, rows: [] });
    groups[groups.length - 1].rows.push({ entry, when });
  }
  return groups;
}

function createGroupHeader(group) {
  const collapsed = collapsedGroups.has(group.label);
  const header = document.createElement('button');
  header.type = 'button';
  header.className = 'backup-group-header';
  header.append(
    createTextElement('span', 'backup-group-toggle', collapsed ? '▶' : '▼'),
    createTextElement('span', 'backup-group-label', group.label),
    createTextElement('span', 'backup-group-count', '(' + group.rows.length + ')'));
  header.addEventListener('click', () => toggleBackupGroup(group.label));
  return header;
}

function createBackupRow({ entry, when }, dayLabel) {
  const label = textField(entry, 'label');
  const device = textField(entry, 'device');
  const filename = textField(entry, 'filename');
  const active = filename !== '' && filename === activeBackupFilename;
  const original = label === 'Original layout';

  const row = document.createElement('div');
  row.className = 'backup-row';
  row.classList.toggle('original', original);
  row.classList.toggle('active', active);

  const tags = document.createElement('div');
  tags.className = 'backup-tags';
  tags.appendChild(createTextElement('span', 'backup-tag ' + (BACKUP_TAG_STYLES[label] || 'tag-read'), label));
  if (device) tags.appendChild(createTextElement('span', 'backup-device', device));
  if (active) tags.appendChild(createTextElement('span', 'backup-active-tag', 'Active'));
  const info = document.createElement('div');
  info.className = 'backup-info';
  info.append(tags, createTextElement('span', 'backup-time', backupTimeText(when, dayLabel)));

  const button = document.createElement('button');
  button.type = 'button';
  button.className = 'btn btn-small backup-restore';
  button.textContent = active ? 'Active' : original ? 'Restore original' : 'Restore';
  button.disabled = active;
  button.addEventListener('click', () => restoreBackup(filename, device));

  row.append(info, button);
  return row;
}

function renderBackupsList() {
  const list = el['backups-list'];
  const footer = el['backups-footer'];
  if (allBackups.length === 0) {
    list.replaceChildren(createTextElement('div', 'backups-note', 'No backups yet'));
    hide(footer);
    return;
  }
  const visible = showAllBackups ? allBackups : allBackups.slice(0, BACKUPS_SHOWN_AT_FIRST);
  const nodes = [];
  for (const group of groupBackupsByDay(visible)) {
    nodes.push(createGroupHeader(group));
    if (!collapsedGroups.has(group.label)) nodes.push(...group.rows.map((row) => createBackupRow(row, group.label)));
  }
  list.replaceChildren(...nodes);
  const showAll = el['btn-backups-show-all'];
  showAll.textContent = 'Show all (' + allBackups.length + ')';
  showAll.classList.toggle('hidden', visible.length === allBackups.length);
  show(footer);
}

function toggleBackupGroup(label) {
  if (collapsedGroups.has(label)) collapsedGroups.delete(label);
  else collapsedGroups.add(label);
  renderBackupsList();
}

async function loadBackupsList() {
  el['backups-list'].replaceChildren(createTextElement('div', 'backups-note', 'Loading...'));
  let answer;
  try {
    answer = await api('/api/backups');
  } catch (err) {
    logError('load_backups', err);
    el['backups-list'].replaceChildren(createTextElement('div', 'backups-note', 'Failed to load backups'));
    hide(el['backups-footer']);
    return;
  }
  allBackups = Array.isArray(answer) ? answer.filter(isObject) : [];
  renderBackupsList();
}

function toggleBackups() {
  if (isShown(el['backups-menu'])) {
    hide(el['backups-menu']);
    return;
  }
  showAllBackups = false;
  show(el['backups-menu']);
  loadBackupsList();
}

async function restoreBackup(filename, device) {
  let restored;
  try {
    restored = await postJson('/api/backups/restore', { filename, device: device || '' });
  } catch (err) {
    logError('restore_backup', err);
    showError(err);
    return;
  }
  activeBackupFilename = filename;
  adoptLayout(restored);
  layoutSource = 'backup';
  try {
    icons = await api('/api/icons/batch');
  } catch {
    // The icons already known still serve; missing ones show empty frames.
  }
  clearUndoHistory();
  render();
  refreshOpenFolder();
  showEditorWithLayout();
  el['btn-refresh'].classList.remove('wiggle');
  el['btn-mass-edit'].disabled = false;
  hide(el['backups-menu']);
}

function disarmClearButton() {
  clearTimeout(clearDisarmTimer);
  clearBackupsArmed = false;
  el['btn-backups-clear'].textContent = 'Clear backups';
  el['btn-backups-clear'].classList.remove('btn-armed');
}

async function clearBackups() {
  const button = el['btn-backups-clear'];
  clearBackupsArmed = false;
  button.classList.remove('btn-armed');
  button.textContent = 'Clearing...';
  button.disabled = true;
  try {
    await api('/api/backups/clear', { method: 'POST' });
  } catch {
    button.textContent = 'Failed — try again';
    return;
  } finally {
    button.disabled = false;
  }
  button.textContent = 'Clear backups (keeps originals)';
  loadBackupsList();
}

// The first click arms the button for three seconds; a second click within them clears.
function clickClearBackups() {
  if (clearBackupsArmed) {
    clearBackups();
    return;
  }
  clearBackupsArmed = true;
  el['btn-backups-clear'].textContent = 'Are you sure?';
  el['btn-backups-clear'].classList.add('btn-armed');
  clearTimeout(clearDisarmTimer);
  clearDisarmTimer = setTimeout(disarmClearButton, CLEAR_ARMED_MS);
}

// A click on an element that a redraw of the list has just removed (a day header) is not outside.
function closeBackupsOnOutsideClick(event) {
  if (!isShown(el['backups-menu']) || !event.target.isConnected) return;
  if (!el['backups-dropdown'].contains(event.target)) hide(el['backups-menu']);
}

el['btn-backups'].addEventListener('click', toggleBackups);
el['btn-backups-show-all'].addEventListener('click', () => {
  showAllBackups = true;
  renderBackupsList();
});
el['btn-backups-clear'].addEventListener('click', clickClearBackups);
document.addEventListener('click', closeBackupsOnOutsideClick);

// ===== Onboarding and device polling =====

const ONBOARDING_POLL_MS = 3000;
const EDITOR_POLL_MS = 5000;
const RECONNECTED_NOTICE_MS = 3000;
const LOCAL_KEYS = ['hintDismissed', 'pushLimitationsAcked'];

let onboardingPollInterval = null;
let onboardingFirstCheck = false;
let editorPollInterval = null;
let deviceConnected = false;
let reconnectedHideTimer = null;

function forgetDismissedNotices() {
  for (const key of LOCAL_KEYS) localStorage.removeItem(key);
}

function setDot(dot, state) {
  dot.classList.remove('connected', 'warning', 'disconnected', 'checking');
  dot.classList.add(state);
}

function showOnboarding() {
  show(el.onboarding);
  hide(el.app);
  startOnboardingPoll();
}

function startOnboardingPoll() {
  stopOnboardingPoll();
  onboardingFirstCheck = true;
  onboardingCheckDevice();
  onboardingPollInterval = setInterval(onboardingCheckDevice, ONBOARDING_POLL_MS);
}

function stopOnboardingPoll() {
  clearInterval(onboardingPollInterval);
  onboardingPollInterval = null;
}

async function onboardingCheckDevice() {
  if (onboardingFirstCheck) {
    onboardingFirstCheck = false;
    setDot(el['onboarding-dot'], 'checking');
    el['onboarding-status-text'].textContent = 'Checking...';
  }
  let status = { connected: false, deviceCount: 0, trusted: false };
  try {
    const answer = await api('/api/device');
    status = { connected: !!answer.connected, deviceCount: answer.deviceCount ?? 1, trusted: !!answer.trusted };
  } catch {
    // Counts as no phone.
  }
  // A check that finishes after the user entered the editor changes nothing.
  if (onboardingPollInterval !== null) updateOnboardingState(status.connected, status.deviceCount, status.trusted);
}

function onboardingRow(connected, deviceCount, trusted) {
  if (connected && trusted && deviceCount > 1) {
    return { dot: 'warning', text: 'iPhone connected (' + deviceCount + ' devices detected — unplug others)',
      ready: true, steps: 2 };
  }
  if (connected && trusted) return { dot: 'connected', text: 'iPhone connected', ready: true, steps: 2 };
  if (connected) {
    return { dot: 'warning', text: 'iPhone detected — tap "Trust" on your phone and enter your passcode',
      ready: false, buttonText: 'Waiting for trust...', steps: 1, trustHelp: true };
  }
  return { dot: 'disconnected', text: 'No iPhone detected — plug in your iPhone', ready: false,
    buttonText: 'Waiting for iPhone...', steps: 0 };
}

function updateOnboardingState(connected, deviceCount, trusted) {
  const row = onboardingRow(connected, deviceCount, trusted);
  setDot(el['onboarding-dot'], row.dot);
  el['onboarding-status-text'].textContent = row.text;
  el['btn-onboarding-read'].disabled = !row.ready;
  el['onboarding-btn-text'].textContent = row.ready ? 'Go to the editor' : row.buttonText;
  el['step-connect'].classList.toggle('done', row.steps >= 1);
  el['step-trust'].classList.toggle('done', row.steps >= 2);
  el['trust-help'].classList.toggle('hidden', !row.trustHelp);
}

function showApp() {
  hide(el.onboarding);
  show(el.app);
  stopOnboardingPoll();
  startEditorPoll();
  checkDevice();
  el['hint-bar'].classList.toggle('hidden', localStorage.getItem('hintDismissed') !== null);
  el['push-info-banner'].classList.toggle('hidden', localStorage.getItem('pushLimitationsAcked') !== null);
  if (!layout) {
    show(el.editor);
    show(el['empty-placeholder']);
    hide(el.loading);
    hide(el['pages-row']);
    hide(el['dock-section']);
    el['btn-apply'].disabled = true;
  }
}

function disconnect() {
  stopEditorPoll();
  forgetDismissedNotices();
  hide(el['hint-bar']);
  hide(el['push-info-banner']);
  showOnboarding();
}

function startEditorPoll() {
  stopEditorPoll();
  editorPollInterval = setInterval(checkDevice, EDITOR_POLL_MS);
}

function stopEditorPoll() {
  clearInterval(editorPollInterval);
  editorPollInterval = null;
}

function showDisconnectNotice(text, reconnected) {
  const banner = el['disconnect-banner'];
  banner.querySelector('.banner-text').textContent = text;
  banner.classList.toggle('reconnected', reconnected);
  show(banner);
}

async function checkDevice() {
  let status = null;
  try {
    status = await api('/api/device');
  } catch {
    // Counts as no phone.
  }
  if (status && status.connected) {
    const name = typeof status.name === 'string' && status.name ? status.name : 'iPhone';
    const count = status.deviceCount ?? 1;
    setDot(el['status-dot'], count > 1 ? 'warning' : 'connected');
    el['status-text'].textContent = count > 1
      ? name + ' connected (' + count + ' devices detected — unplug others to avoid mix-ups)'
      : name + ' connected';
    el['btn-refresh'].disabled = false;
    if (!layout) el['btn-refresh'].classList.add('wiggle');
    if (!deviceConnected && isShown(el['disconnect-banner'])) {
      showDisconnectNotice('iPhone reconnected.', true);
      if (layout) el['btn-apply'].disabled = false;
      clearTimeout(reconnectedHideTimer);
      reconnectedHideTimer = setTimeout(() => hide(el['disconnect-banner']), RECONNECTED_NOTICE_MS);
    }
    deviceConnected = true;
    return;
  }
  if (deviceConnected) {
    clearTimeout(reconnectedHideTimer);
    showDisconnectNotice('iPhone disconnected. Reconnect your device to load or apply changes.', false);
    el['btn-apply'].disabled = true;
  }
  setDot(el['status-dot'], 'disconnected');
  el['status-text'].textContent = 'No iPhone detected';
  el['btn-refresh'].disabled = true;
  el['btn-refresh'].classList.remove('wiggle');
  deviceConnected = false;
}

el['btn-onboarding-read'].addEventListener('click', showApp);
el['btn-eject'].addEventListener('click', disconnect);
el['trust-help-toggle'].addEventListener('click', () => el['trust-help-content'].classList.toggle('hidden'));
el['btn-dismiss-banner'].addEventListener('click', () => hide(el['disconnect-banner']));
el['hint-dismiss'].addEventListener('click', () => {
  hide(el['hint-bar']);
  localStorage.setItem('hintDismissed', '1');
});
el['push-info-dismiss'].addEventListener('click', () => {
  hide(el['push-info-banner']);
  localStorage.setItem('pushLimitationsAcked', '1');
});

// ===== Update banner =====

const UPDATE_CHECK_DELAY_MS = 5000;

// Asks once whether an update is offered; every other answer, and any failure, stays silent.
async function checkForUpdate() {
  try {
    const update = await api('/api/update/status');
    if (isObject(update) && update.status === 'Available') showUpdateBanner(update.version);
  } catch {
    // No offer to show.
  }
}

function createBannerButton(id, text, className) {
  const button = document.createElement('button');
  button.type = 'button';
  button.id = id;
  button.className = className;
  button.textContent = text;
  return button;
}

async function installUpdate(text, button) {
  text.textContent = 'Downloading update...';
  button.disabled = true;
  try {
    await api('/api/update/install', { method: 'POST' });
    text.textContent = 'Update installed — restarting...';
  } catch {
    text.textContent = 'Update failed. Try again later.';
    button.disabled = false;
  }
}

function showUpdateBanner(version) {
  if (document.getElementById('update-banner')) return;
  const banner = document.createElement('div');
  banner.id = 'update-banner';
  banner.className = 'update-banner';
  banner.setAttribute('role', 'status');
  const text = document.createElement('span');
  text.id = 'update-banner-text';
  text.className = 'update-banner-text';
  text.textContent = 'Version ' + (version === undefined || version === null ? '' : String(version)) + ' is available';
  const install = createBannerButton('btn-update-install', 'Update & Restart', 'btn btn-primary btn-small');
  const dismiss = createBannerButton('btn-update-dismiss', '×', 'banner-close');
  dismiss.title = 'Dismiss';
  install.addEventListener('click', () => installUpdate(text, install));
  dismiss.addEventListener('click', () => banner.remove());
  banner.append(text, install, dismiss);
  document.body.prepend(banner);
}

setTimeout(checkForUpdate, UPDATE_CHECK_DELAY_MS);

// ===== Start =====

function init() {
  forgetDismissedNotices();
  showOnboarding();
}

init();

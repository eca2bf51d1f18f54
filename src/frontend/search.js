// The search field and the App List: marks matching tiles, lists every app with its places, and
// starts drags from the list. Redrawn from the store's change event like the grid.
import { beginDrag, clearAllDragState } from './drag-drop.js';
import { createIconImage } from './grid-view.js';
import { folderPages, iconKey, isFolder, itemName, listAt } from './items.js';
import { createTextElement, delegate, el, hide, isShown, show } from './shell.js';

let selectedKey = null;

export function searchText() {
  return el['search-input'].value.trim().toLowerCase();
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
function searchableApps(raw) {
  if (!raw) return [];
  const entries = [];
  raw[0].forEach((item, itemIdx) => {
    if (itemName(item)) entries.push(searchEntry(item, 'dock', -1, itemIdx));
  });
  raw.slice(1).forEach((page, pageIdx) => page.forEach((item, itemIdx) => {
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
  node.appendChild(createTextElement('span', 'location-badge', zone === 'dock' ? 'Dock' : 'Page ' + (pageIdx + 1)));
}

function markSearchMatches(raw, query) {
  const matches = searchableApps(raw).filter((entry) => nameContains(entry.name, query));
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
    const folder = listAt(raw, pageIdx)[Number(node.dataset.itemIdx)];
    if (matchedFolders.has(key) || nameContains(itemName(folder), query)) node.classList.add('search-match');
  }
}

// Marks the drawn tiles for the current search text; called after every redraw.
export function refreshSearchMarks(store) {
  const query = searchText();
  clearSearchMarks();
  const active = query.length > 0;
  document.body.classList.toggle('search-active', active);
  el['search-clear'].classList.toggle('hidden', !active);
  if (active && store.raw) markSearchMatches(store.raw, query);
}

// ----- the App List -----

function appLocation(entry) {
  if (entry.zone === 'dock') return 'Dock';
  const page = 'Page ' + (entry.pageIdx + 1);
  return entry.zone === 'folder' ? page + ' / ' + entry.folderName : page;
}

function appListKey(entry) {
  return entry.bid ? 'bid:' + entry.bid : 'name:' + entry.name;
}

// One entry per app, however often it occurs, with all its locations; sorted by name.
function appListEntries(raw) {
  const byKey = new Map();
  for (const entry of searchableApps(raw)) {
    const key = appListKey(entry);
    if (!byKey.has(key)) byKey.set(key, { key, name: entry.name, bid: entry.bid, locations: [] });
    byKey.get(key).locations.push(appLocation(entry));
  }
  return [...byKey.values()].sort((a, b) => a.name.localeCompare(b.name));
}

// Looked up when the drag starts, so the item moved is where the layout has it now.
function firstOccurrence(raw, key) {
  const entry = searchableApps(raw).find((candidate) => appListKey(candidate) === key);
  if (!entry) return null;
  const source = { zone: entry.zone, pageIdx: entry.pageIdx, itemIdx: entry.itemIdx };
  if (entry.zone === 'folder') Object.assign(source, { folderPageIdx: entry.folderPageIdx, folderAppIdx: entry.folderAppIdx });
  return source;
}

function createAppListIcon(icons, bid) {
  const img = createIconImage(icons, bid, '');
  if (img) {
    img.className = 'app-list-icon';
    return img;
  }
  return createTextElement('div', 'app-list-icon app-list-placeholder', '');
}

function createAppListRow(icons, entry) {
  const row = document.createElement('div');
  row.className = 'app-list-row';
  row.classList.toggle('active', entry.key === selectedKey);
  row.setAttribute('role', 'option');
  row.setAttribute('aria-selected', entry.key === selectedKey ? 'true' : 'false');
  row.setAttribute('aria-label', entry.name + ', ' + entry.locations.join(', '));
  row.tabIndex = -1;
  row.draggable = true;
  row.dataset.key = entry.key;
  row.dataset.name = entry.name;
  const text = document.createElement('div');
  text.className = 'app-list-text';
  text.append(createTextElement('div', 'app-list-name', entry.name),
    createTextElement('div', 'app-list-locations', entry.locations.join(', ')));
  row.append(createAppListIcon(icons, entry.bid), text);
  return row;
}

export function refreshAppList(store) {
  if (!isShown(el['app-list-panel'])) return;
  const query = searchText();
  const entries = appListEntries(store.raw).filter((entry) => !query || nameContains(entry.name, query));
  const note = !store.raw ? 'Load your home screen to list its apps.' : 'No apps match.';
  el['app-list-items'].replaceChildren(...(entries.length > 0 ? entries.map((entry) => createAppListRow(store.icons, entry))
    : [createTextElement('div', 'app-list-note', note)]));
}

// Sets the search text and follows it everywhere: tile marks, the folder window, the App List.
function setSearchText(store, text, onSearch) {
  if (el['search-input'].value !== text) el['search-input'].value = text;
  refreshSearchMarks(store);
  refreshAppList(store);
  onSearch();
}

function toggleAppList(store, onSearch) {
  if (isShown(el['app-list-panel'])) {
    closeAppList(store, onSearch);
    return;
  }
  show(el['app-list-panel']);
  refreshAppList(store);
  el['search-input'].focus();
}

function closeAppList(store, onSearch) {
  hide(el['app-list-panel']);
  selectedKey = null;
  setSearchText(store, '', onSearch);
}

// `onSearch()` is told when the search text changed (the folder window marks its apps).
export function bindSearch(store, session, onSearch) {
  el['search-input'].addEventListener('input', () => {
    if (searchText() && store.raw) show(el['app-list-panel']);
    setSearchText(store, el['search-input'].value, onSearch);
  });
  el['search-clear'].addEventListener('click', () => {
    setSearchText(store, '', onSearch);
    el['search-input'].focus();
  });
  document.addEventListener('keydown', (event) => {
    if ((event.ctrlKey || event.metaKey) && String(event.key).toLowerCase() === 'f') {
      event.preventDefault();
      el['search-input'].focus();
      el['search-input'].select();
    } else if (event.key === 'Escape' && document.activeElement === el['search-input']) {
      setSearchText(store, '', onSearch);
      el['search-input'].blur();
    }
  });
  el['btn-app-list'].addEventListener('click', () => toggleAppList(store, onSearch));
  el['app-list-close'].addEventListener('click', () => closeAppList(store, onSearch));
  const items = el['app-list-items'];
  delegate(items, 'click', '.app-list-row', (event, row) => {
    const deselect = selectedKey === row.dataset.key;
    selectedKey = deselect ? null : row.dataset.key;
    setSearchText(store, deselect ? '' : row.dataset.name, onSearch);
  });
  delegate(items, 'dragstart', '.app-list-row', (event, row) => {
    const source = firstOccurrence(store.raw, row.dataset.key);
    if (source) beginDrag(session, event, source, row);
    else event.preventDefault();
  });
  delegate(items, 'dragend', '.app-list-row', () => {
    clearAllDragState(session);
    refreshAppList(store);
  });
}

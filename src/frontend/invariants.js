// What must hold for every layout the editor makes, and what the phone accepts: no item lost,
// copied or nested; no item's fields rewritten by an edit; the home screen's limits; the Dock
// holds apps and folders only; every widget on a column where it fits and within the page's
// rows; a folder holds an app. The store checks these after every edit, the apply on the copy
// it sends. No DOM; node imports it for the tests and the fuzzer.
import {
  DOCK_MAX, FOLDER_PAGE_MAX, GRID_CELLS, GRID_ROWS, MAX_FOLDER_PAGES, MAX_PAGES, getPageCellCount, widgetPlacements,
} from './geometry.js';
import { folderApps, folderPages, isFolder, isObject, isWidget, itemKey, itemName, keyedEntries } from './items.js';

function countsOf(raw, keyOf) {
  const counts = new Map();
  for (const { item } of keyedEntries(raw)) {
    const key = keyOf(item);
    counts.set(key, (counts.get(key) || 0) + 1);
  }
  return counts;
}

// Every entry that is not a folder, counted by its key: what "lost", "copied" and "new" compare.
export function keyCounts(raw) {
  return countsOf(raw, itemKey);
}

// Every entry that is not a folder, counted by its JSON text: an edit that rewrites no item's
// fields keeps these as they were.
export function itemCounts(raw) {
  return countsOf(raw, (item) => JSON.stringify(item) ?? 'undefined');
}

function describe(key) {
  return key.length > 80 ? key.slice(0, 77) + '...' : key;
}

// Keys (or texts) that `now` has fewer or more of than `was`, or that are new in it.
export function countChanges(was, now) {
  const problems = [];
  for (const [key, count] of was) {
    const left = now.get(key) || 0;
    if (left < count) problems.push('Lost ' + (count - left) + ' of ' + describe(key));
    if (left > count) problems.push('Copied ' + describe(key));
  }
  for (const key of now.keys()) if (!was.has(key)) problems.push('New item ' + describe(key));
  return problems;
}

// Items whose fields differ between two layouts that hold the same keys, one line each.
export function fieldChanges(wasTexts, nowTexts) {
  const problems = [];
  for (const [text, count] of nowTexts) {
    if ((wasTexts.get(text) || 0) < count) problems.push('Rewrote the fields of ' + describe(text));
  }
  return problems;
}

function folderBreaches(folder, where) {
  const breaches = [];
  const pages = folderPages(folder);
  const name = '"' + itemName(folder) + '" on ' + where;
  if (pages.length > MAX_FOLDER_PAGES) breaches.push('Folder ' + name + ' has ' + pages.length + ' pages');
  if (folderApps(folder).length === 0) breaches.push('Folder ' + name + ' holds no app');
  pages.forEach((page, index) => {
    if (!Array.isArray(page)) return;
    if (page.length > FOLDER_PAGE_MAX) breaches.push('Folder ' + name + ' page ' + (index + 1) + ' holds ' + page.length + ' apps');
    for (const entry of page) {
      if (isFolder(entry)) breaches.push('Folder inside folder ' + name);
      else if (isWidget(entry)) breaches.push('Widget inside folder ' + name);
      else if (isObject(entry) && 'iconLists' in entry) breaches.push('Folder entry with iconLists in ' + name);
    }
  });
  return breaches;
}

const PLACEMENT_WORDS = { column: 'off its column', rows: 'past row ' + GRID_ROWS };

function widgetBreaches(list, where) {
  return widgetPlacements(list).filter((placement) => placement.problem)
    .map(({ index, start, problem }) => where + ': widget ' + (index + 1) + ' at cell ' + start + ' ' + PLACEMENT_WORDS[problem]);
}

// Where `raw` puts a widget where the phone does not: in the Dock, off its column or past the
// last row. One line each.
export function placementBreaches(raw) {
  const breaches = raw[0].some(isWidget) ? ['Dock holds a widget'] : [];
  raw.forEach((list, listIdx) => {
    if (listIdx > 0) breaches.push(...widgetBreaches(list, 'Page ' + listIdx));
  });
  return breaches;
}

// Where `raw` breaks the home screen's shape, limits or placement rules, one line each.
export function limitBreaches(raw) {
  const breaches = [];
  if (raw[0].length > DOCK_MAX) breaches.push('Dock holds ' + raw[0].length + ' items');
  if (raw.length - 1 > MAX_PAGES) breaches.push('Layout has ' + (raw.length - 1) + ' pages');
  breaches.push(...placementBreaches(raw));
  raw.forEach((list, listIdx) => {
    const where = listIdx === 0 ? 'Dock' : 'Page ' + listIdx;
    if (listIdx > 0 && getPageCellCount(list) > GRID_CELLS) breaches.push(where + ' holds ' + getPageCellCount(list) + ' cells');
    for (const item of list) {
      if (isFolder(item)) breaches.push(...folderBreaches(item, where));
      else if (isObject(item) && 'iconLists' in item) breaches.push('Item with iconLists on ' + where);
    }
  });
  return breaches;
}

// What the phone refuses in a layout it is sent, beyond limitBreaches: empty pages (but a lone
// first page) and empty folder pages.
function emptinessBreaches(sent) {
  const breaches = [];
  sent.forEach((list, listIdx) => {
    if (listIdx > 0 && list.length === 0 && sent.length > 2) breaches.push('Page ' + listIdx + ' is empty');
    for (const item of list) {
      if (!isFolder(item)) continue;
      folderPages(item).forEach((page, index) => {
        if (!Array.isArray(page) || page.length === 0) {
          breaches.push('Folder "' + itemName(item) + '" page ' + (index + 1) + ' is empty');
        }
      });
    }
  });
  return breaches;
}

// What stops `sent`, the copy about to be sent, from being applied: items lost, copied or new
// against `base` (the layout the edits started from, cleaned as it would be sent), and every rule
// the phone holds a layout to.
export function applyBreaches(base, sent) {
  const keyProblems = base ? countChanges(keyCounts(base), keyCounts(sent)) : [];
  return [...keyProblems, ...limitBreaches(sent), ...emptinessBreaches(sent)];
}

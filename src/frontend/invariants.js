// What must hold for every layout the editor makes: no item lost, copied or nested, and the
// home screen's limits kept. The store checks these after every edit and before every apply.
// No DOM; node imports it for the tests and the fuzzer.
import { DOCK_MAX, FOLDER_PAGE_MAX, GRID_CELLS, MAX_FOLDER_PAGES, MAX_PAGES, getPageCellCount } from './geometry.js';
import { folderPages, isFolder, isObject, itemName } from './items.js';

// Every entry that is not a folder, top-level or inside a folder, counted by its JSON text.
export function itemCounts(raw) {
  const counts = new Map();
  const count = (item) => {
    const key = JSON.stringify(item) ?? 'undefined';
    counts.set(key, (counts.get(key) || 0) + 1);
  };
  for (const list of raw) {
    for (const item of list) {
      if (!isFolder(item)) count(item);
      else for (const page of folderPages(item)) if (Array.isArray(page)) page.forEach(count);
    }
  }
  return counts;
}

function describe(key) {
  return key.length > 80 ? key.slice(0, 77) + '...' : key;
}

// Items of `before` that `after` lost or copied, and items that appeared from nowhere.
function itemChanges(before, after) {
  return countChanges(itemCounts(before), itemCounts(after));
}

// The same, from the counts of itemCounts.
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

function folderBreaches(folder, where) {
  const breaches = [];
  const pages = folderPages(folder);
  const name = '"' + itemName(folder) + '" on ' + where;
  if (pages.length > MAX_FOLDER_PAGES) breaches.push('Folder ' + name + ' has ' + pages.length + ' pages');
  pages.forEach((page, index) => {
    if (!Array.isArray(page)) return;
    if (page.length > FOLDER_PAGE_MAX) breaches.push('Folder ' + name + ' page ' + (index + 1) + ' holds ' + page.length + ' apps');
    for (const entry of page) {
      if (isFolder(entry)) breaches.push('Folder inside folder ' + name);
      else if (isObject(entry) && 'iconLists' in entry) breaches.push('Folder entry with iconLists in ' + name);
    }
  });
  return breaches;
}

// Where `raw` breaks the home screen's shape or limits, one line each.
export function limitBreaches(raw) {
  const breaches = [];
  if (raw[0].length > DOCK_MAX) breaches.push('Dock holds ' + raw[0].length + ' items');
  if (raw.length - 1 > MAX_PAGES) breaches.push('Layout has ' + (raw.length - 1) + ' pages');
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

// What stops `raw` from being applied: items lost or copied since `base` (the layout as read
// from the phone or restored) and every limit breach.
export function applyBreaches(base, raw) {
  return [...(base ? itemChanges(base, raw) : []), ...limitBreaches(raw)];
}

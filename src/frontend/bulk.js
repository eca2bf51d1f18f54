// Edits of the whole layout: the Mass Edit menu, the repair before an apply and the copy that is
// sent. Each mass edit changes the `raw` it is given (the store hands it a copy) and answers
// whether it applied. No DOM; node imports it for the tests and the fuzzer.
import {
  DOCK_MAX, FOLDER_PAGE_MAX, GRID_CELLS, MAX_FOLDER_PAGES, MAX_PAGES, cascadeFolderOverflow, cascadeOverflow, getPageCellCount, getWidgetCellCount,
  pageFits, settleWidgets,
} from './geometry.js';
import { folderApps, folderPages, isFolder, isObject, isWidget, itemName } from './items.js';
import { unsendableTextProblem } from './sendable-text.js';

const FREE = Symbol('free cell');

function sortName(item) {
  return itemName(item).toLowerCase();
}

function filledCells(page) {
  return page.reduce((sum, item) => (item === FREE ? sum : sum + getWidgetCellCount(item)), 0);
}

function placeInFirstFree(page, item) {
  const free = page.indexOf(FREE);
  if (free >= 0) page[free] = item;
  else page.push(item);
}

// Apps and folders in name order, then the entries that are no objects (text, null), around
// widgets that keep their page and index.
function sortAlphabetically(raw) {
  const widgets = [];
  const sortable = [];
  raw.slice(1).forEach((page, pageIdx) => page.forEach((item, index) => {
    if (isWidget(item)) widgets.push({ item, pageIdx, index });
    else sortable.push(item);
  }));
  sortable.sort((a, b) => (isObject(a) === isObject(b) ? sortName(a).localeCompare(sortName(b)) : isObject(a) ? -1 : 1));

  const pages = [];
  for (const { item, pageIdx, index } of widgets) {
    while (pages.length <= pageIdx) pages.push([]);
    while (pages[pageIdx].length < index) pages[pageIdx].push(FREE);
    pages[pageIdx][index] = item;
  }
  let target = 0;
  for (const item of sortable) {
    const cells = getWidgetCellCount(item);
    while (target < pages.length && filledCells(pages[target]) + cells > GRID_CELLS) target++;
    if (target === pages.length) pages.push([]);
    placeInFirstFree(pages[target], item);
  }
  const packed = pages.map((page) => page.filter((item) => item !== FREE)).filter((page) => page.length > 0);
  raw.splice(1, raw.length - 1, ...packed);
  return true;
}

// All page items in order, poured into as few pages as their cells need (at least one page).
function repackPages(raw) {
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

function deleteAllFolders(raw) {
  for (let p = 1; p < raw.length; p++) {
    raw[p] = raw[p].flatMap((item) => (isFolder(item) && 'iconLists' in item ? folderApps(item) : [item]));
  }
  repackPages(raw);
  return true;
}

// Keeps only the first item on each of the first `count` pages; the rest moves on behind them,
// onto the first later page with room and onto new pages.
function cleanPages(raw, count) {
  if (raw.length < 2) return false;
  const cleaned = Math.min(count, raw.length - 1);
  const overflow = [];
  for (let p = 1; p <= cleaned; p++) overflow.push(...raw[p].splice(1));
  if (overflow.length === 0) return false;
  let target = cleaned + 1;
  for (const item of overflow) {
    while (target < raw.length && getPageCellCount(raw[target]) + getWidgetCellCount(item) > GRID_CELLS) target++;
    if (target === raw.length) raw.push([]);
    raw[target].push(item);
  }
  return true;
}

// A mass edit whose result the home screen can hold, with its pages settled as a drop settles
// them; one that would need more pages than there may be changes nothing and says so.
function withinPages(massEdit, refusal) {
  return (raw) => {
    const applied = massEdit(raw);
    if (applied !== true) return applied;
    cascadeOverflow(raw);
    return raw.length - 1 <= MAX_PAGES ? true : refusal;
  };
}

const NO_ROOM = 'No room left on the home screen: ';

export const MASS_EDITS = {
  'sort-alpha': withinPages((raw) => sortAlphabetically(raw), NO_ROOM + 'nothing was sorted'),
  'delete-folders': withinPages((raw) => deleteAllFolders(raw), NO_ROOM + 'no folder was deleted'),
  'clean-1': withinPages((raw) => cleanPages(raw, 1), NO_ROOM + 'nothing was cleaned'),
  'clean-2': withinPages((raw) => cleanPages(raw, 2), NO_ROOM + 'nothing was cleaned'),
  'clean-3': withinPages((raw) => cleanPages(raw, 3), NO_ROOM + 'nothing was cleaned'),
};

// ----- the repair before an apply -----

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
  if (dockSize <= DOCK_MAX) return [];
  const surplus = raw[0].splice(DOCK_MAX);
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

// What breaks a folder's own limits, as found before its pages are rebalanced.
function reportFolderPages(folder, where) {
  const pages = folderPages(folder);
  const messages = [];
  if (pages.length > MAX_FOLDER_PAGES) {
    messages.push(where + ' had ' + pages.length + ' pages (max ' + MAX_FOLDER_PAGES + ')');
  }
  pages.forEach((apps, k) => {
    if (Array.isArray(apps) && apps.length > FOLDER_PAGE_MAX) {
      messages.push(where + ' had ' + apps.length + ' apps on its page ' + (k + 1) +
        ' (max ' + FOLDER_PAGE_MAX + ') — overflowing apps moved');
    }
  });
  return messages;
}

// Empty folders leave the pages; every other folder gets its folder pages rebalanced.
function repairPageFolders(raw) {
  const messages = [];
  for (let p = 1; p < raw.length; p++) {
    const page = raw[p];
    for (let i = page.length - 1; i >= 0; i--) {
      const item = page[i];
      if (!isFolder(item)) continue;
      if (folderApps(item).length > 0) {
        messages.push(...reportFolderPages(item, 'Folder "' + itemName(item) + '" on Page ' + p));
        cascadeFolderOverflow(item);
        continue;
      }
      page.splice(i, 1);
      messages.push('Removed empty folder "' + itemName(item) + '" from Page ' + p);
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

// Brings `raw` within the home screen's limits; answers what had to be repaired.
export function repairLayoutForPush(raw) {
  const sizeMessages = [...moveDockSurplusToPages(raw), ...reportOverfullPages(raw)];
  if (sizeMessages.length > 0) cascadeOverflow(raw);
  return [...sizeMessages, ...repairPageFolders(raw), ...removeEmptyPagesAfterFirst(raw)];
}

// Brings a layout that breaks the phone's placement rules (as one read from the phone may) back
// within them: widgets out of the Dock onto the front of page 1, and every widget onto a column
// where it fits, within the page's rows. Answers what it changed.
export function repairPlacement(raw) {
  const messages = [];
  const widgets = raw[0].filter(isWidget);
  if (widgets.length > 0) {
    raw[0] = raw[0].filter((item) => !isWidget(item));
    if (raw.length < 2) raw.push([]);
    raw[1].unshift(...widgets);
    messages.push('Dock held ' + widgets.length + ' widget' + (widgets.length === 1 ? '' : 's') + ' — moved to Page 1');
  }
  const misplaced = raw.slice(1).map((page, p) => (pageFits(page) ? 0 : p + 1)).filter((p) => p > 0);
  if (misplaced.length > 0) {
    cascadeOverflow(raw);
    messages.push('Widgets moved onto their columns on ' + misplaced.map((p) => 'Page ' + p).join(', '));
  }
  return messages;
}

// What the check before an apply reports for `raw`, which it leaves as it is: the repairs it
// would make, then the first text the phone cannot receive.
export function layoutProblems(raw) {
  const text = unsendableTextProblem(raw);
  return [...repairLayoutForPush(structuredClone(raw)), ...(text ? [text] : [])];
}

// ----- the copy that is sent -----

const PUSH_IDENTITY_FIELDS = ['bundleIdentifier', 'displayIdentifier', 'listType', 'gridSize'];

function isPushableItem(entry) {
  return isObject(entry) && PUSH_IDENTITY_FIELDS.some((field) => !!entry[field]);
}

function copyItemForPush(item) {
  const copy = { ...item };
  if (isFolder(copy) && 'iconLists' in copy) {
    copy.iconLists = Array.isArray(copy.iconLists)
      ? copy.iconLists.filter(Array.isArray).map((apps) => apps.filter(isPushableItem)).filter((apps) => apps.length > 0)
      : [];
  }
  return copy;
}

// A folder that would reach the phone without an app.
function isEmptyFolder(item) {
  return isFolder(item) && folderApps(item).length === 0;
}

// A cleaned copy to send: only identifiable items, folder pages as lists; no empty folder page,
// folder or page (a lone empty page stays, so there is one). `raw` stays as it is.
export function sanitizeLayoutForPush(raw) {
  if (!Array.isArray(raw)) return raw;
  const lists = raw.map((list) => (Array.isArray(list)
    ? list.filter(isPushableItem).map(copyItemForPush).filter((item) => !isEmptyFolder(item)) : []));
  const pages = lists.slice(1).filter((page) => page.length > 0);
  // Entries left out move the widgets after them: they settle back onto their columns.
  pages.forEach(settleWidgets);
  return [lists[0] ?? [], ...(pages.length > 0 || lists.length < 2 ? pages : [[]])];
}

// What an edited home screen changes against the layout it started from, in plain words. Pure
// functions over `raw` layouts (element 0 the dock, then the pages); no DOM. Odd entries (text,
// null, unknown members, folders without pages) are passed over, never thrown on.

import { getWidgetDims } from './geometry.js';
import { isFolder, isObject, isWidget, itemKey as identityKey } from './items.js';
import { longestIncreasing } from './sequence.js';

const text = (value) => (typeof value === 'string' ? value : '');
const listsOf = (raw) => (Array.isArray(raw) ? raw.map((list) => (Array.isArray(list) ? list : [])) : []);

function appKey(item) {
  if (!isObject(item) || isFolder(item) || isWidget(item)) return '';
  return text(item.bundleIdentifier) || text(item.displayIdentifier);
}

// An app's or widget's identity; '' for folders and entries the summary passes over.
function itemKey(item) {
  const key = identityKey(item);
  return key.startsWith('entry:') ? '' : key;
}

function folderApps(folder) {
  const pages = Array.isArray(folder.iconLists) ? folder.iconLists : [];
  return pages.flatMap((page) => (Array.isArray(page) ? page : [])).filter((item) => itemKey(item) !== '');
}

// --- Reading a layout -------------------------------------------------------------------

// Every item with the list (0 the dock, 1.. the pages) and the folder that holds it.
function inventory(raw) {
  const lists = listsOf(raw);
  const items = [];
  const folders = [];
  const appNames = new Map();
  lists.forEach((list, page) => {
    list.forEach((item, index) => {
      if (isFolder(item)) {
        const folder = { name: text(item.displayName), page, index, apps: [] };
        folders.push(folder);
        for (const inner of folderApps(item)) {
          const entry = { key: itemKey(inner), item: inner, page, folder };
          folder.apps.push(entry);
          items.push(entry);
        }
      } else if (itemKey(item)) {
        items.push({ key: itemKey(item), item, page, folder: null });
      }
      if (appKey(item) && text(item.displayName)) appNames.set(appKey(item), item.displayName);
    });
  });
  return { lists, items, folders, appNames };
}

function itemName(entry, names) {
  const { item } = entry;
  if (isWidget(item)) {
    const provider = text(item.containerBundleIdentifier);
    return names.get(provider) || provider || text(item.widgetIdentifier) || 'Widget';
  }
  return text(item.displayName) || appKey(item);
}

function multiset(keys) {
  const counts = new Map();
  for (const key of keys) counts.set(key, (counts.get(key) ?? 0) + 1);
  return counts;
}

// shared[i][j]: how many items page i of one layout and page j of the other have in common,
// from each key's count per page (most keys sit on one page of each).
function sharedPerPagePair(a, b) {
  const shared = a.map(() => new Array(b.length).fill(0));
  const pagesOf = (pages) => {
    const counts = new Map();
    pages.forEach((keys, page) => {
      for (const key of keys) {
        if (!counts.has(key)) counts.set(key, new Map());
        const perPage = counts.get(key);
        perPage.set(page, (perPage.get(page) ?? 0) + 1);
      }
    });
    return counts;
  };
  const inB = pagesOf(b);
  for (const [key, perPageA] of pagesOf(a)) {
    const perPageB = inB.get(key);
    if (!perPageB) continue;
    for (const [i, countA] of perPageA) {
      for (const [j, countB] of perPageB) shared[i][j] += Math.min(countA, countB);
    }
  }
  return shared;
}

function sharedCount(a, b) {
  const counts = multiset(a);
  let shared = 0;
  for (const key of b) {
    const left = counts.get(key) ?? 0;
    if (left > 0) {
      counts.set(key, left - 1);
      shared += 1;
    }
  }
  return shared;
}

// Pairs the pages of two layouts in order: as many pairs as the shorter layout has pages (a
// page the user emptied is still that page), and among those pairings the one that keeps the
// most items on their page, so that removing one page does not count every later item as
// moved. Answers, for each page of `before`, the page of `after` it became (or -1).
const PAIR_WEIGHT = 1;  // a pair of pages in order outweighs one item in common, not two

function matchPages(before, after) {
  const keysOf = (list) => list.flatMap((item) => (isFolder(item) ? folderApps(item).map(itemKey) : [itemKey(item)]))
    .filter((key) => key);
  const a = before.map(keysOf);
  const b = after.map(keysOf);
  const shared = sharedPerPagePair(a, b);
  const likeness = (i, j) => PAIR_WEIGHT + (a[i].length === 0 && b[j].length === 0 ? 0.05 : shared[i][j]);
  const n = a.length;
  const m = b.length;
  const best = Array.from({ length: n + 1 }, () => new Float64Array(m + 1));
  for (let i = n - 1; i >= 1; i--) {
    for (let j = m - 1; j >= 1; j--) {
      const pair = likeness(i, j);
      best[i][j] = Math.max(best[i + 1][j], best[i][j + 1], pair + best[i + 1][j + 1]);
    }
  }
  const match = new Array(n).fill(-1);
  match.swaps = [];
  if (n > 0 && m > 0) match[0] = 0;  // the dock stays the dock
  let i = 1;
  let j = 1;
  while (i < n && j < m) {
    const pair = likeness(i, j);
    if (best[i][j] === pair + best[i + 1][j + 1]) {
      match[i] = j;
      i += 1;
      j += 1;
    } else if (best[i][j] === best[i + 1][j]) {
      i += 1;
    } else {
      j += 1;
    }
  }
  // Two pages whose whole contents traded places are one swap, not each item moved.
  const same = (x, y) => x.length > 0 && x.length === y.length && x.every((key, k) => key === y[k]);
  for (let p = 1; p < Math.min(n, m); p++) {
    for (let q = p + 1; q < Math.min(n, m); q++) {
      if (same(a[p], b[q]) && same(a[q], b[p]) && !same(a[p], a[q])) {
        match[p] = q;
        match[q] = p;
        match.swaps.push([p, q]);
      }
    }
  }
  return match;
}

// Pairs each folder of `after` with the folder of `before` that shares the most apps with it,
// then the rest by name and page, so a renamed folder is still the same folder.
function matchFolders(before, after) {
  const pairs = new Map();
  const taken = new Set();
  const candidates = [];
  for (const newer of after) {
    for (const older of before) {
      const shared = sharedCount(older.apps.map((e) => e.key), newer.apps.map((e) => e.key));
      // The same name at the same place outweighs one app in common: two folders that traded
      // their single apps are still themselves.
      const samePlace = older.page === newer.page && older.index === newer.index;
      const score = shared + (older.name === newer.name ? 1 : 0) + (samePlace ? 0.5 : 0);
      if (shared > 0 || score >= 1.5) candidates.push({ older, newer, shared: score });
    }
  }
  candidates.sort((x, y) => y.shared - x.shared);
  for (const { older, newer } of candidates) {
    if (pairs.has(newer) || taken.has(older)) continue;
    pairs.set(newer, older);
    taken.add(older);
  }
  for (const newer of after) {
    if (pairs.has(newer)) continue;
    const older = before.find((folder) => !taken.has(folder) && folder.name === newer.name);
    if (older) {
      pairs.set(newer, older);
      taken.add(older);
    }
  }
  return pairs;
}

// --- Wording ------------------------------------------------------------------------------

const pageName = (page) => (page === 0 ? 'the Dock' : `Page ${page}`);
const quoted = (name) => `"${name}"`;
const plural = (count, word) => `${count} ${word}${count === 1 ? '' : 's'}`;

function placeName(entry) {
  return entry.folder ? `folder ${quoted(entry.folder.name)}` : pageName(entry.page);
}

function kindOf(item) {
  return isWidget(item) ? 'widget' : 'app';
}

// --- The summary --------------------------------------------------------------------------

// The changes `edited` makes against `base`, each {kind, action, text}: kind 'app', 'widget',
// 'folder' or 'page'; action 'moved', 'added', 'removed' or 'renamed'.
export function summarizeChanges(base, edited) {
  const before = inventory(base);
  const after = inventory(edited);
  const names = new Map([...before.appNames, ...after.appNames]);
  const pageMatch = matchPages(before.lists, after.lists);
  const folderMatch = matchFolders(before.folders, after.folders);
  const changes = [];
  const add = (kind, action, words) => changes.push({ kind, action, text: words });

  // Pages.
  for (const [p, q] of pageMatch.swaps) add('page', 'moved', `Page ${p} and Page ${q} swapped`);
  const matchedAfter = new Set(pageMatch.filter((j) => j >= 0));
  pageMatch.forEach((j, i) => {
    if (i === 0 || j >= 0) return;
    const empty = before.lists[i].every((item) => !isFolder(item) && !itemKey(item));
    add('page', 'removed', `Page ${i} removed${empty ? ' (empty)' : ''}`);
  });
  after.lists.forEach((_, j) => {
    if (j > 0 && !matchedAfter.has(j)) add('page', 'added', `Page ${j} added`);
  });

  // Folders.
  const folderBecame = new Map([...folderMatch].map(([newer, older]) => [older, newer]));
  for (const folder of after.folders) {
    const older = folderMatch.get(folder);
    if (!older) {
      add('folder', 'added', `New folder ${quoted(folder.name)} on ${pageName(folder.page)} (${plural(folder.apps.length, 'app')})`);
      continue;
    }
    if (older.name !== folder.name) add('folder', 'renamed', `Folder ${quoted(older.name)} renamed to ${quoted(folder.name)}`);
    if (pageMatch[older.page] !== folder.page) {
      add('folder', 'moved', `Folder ${quoted(folder.name)} moved from ${pageName(older.page)} to ${pageName(folder.page)}`);
    }
  }
  for (const folder of before.folders) {
    if (!folderBecame.has(folder)) add('folder', 'removed', `Folder ${quoted(folder.name)} removed from ${pageName(folder.page)}`);
  }

  // Apps and widgets: the same container is the matched page or folder.
  const sameContainer = (older, newer) => {
    if (older.folder || newer.folder) return Boolean(older.folder && newer.folder && folderBecame.get(older.folder) === newer.folder);
    return pageMatch[older.page] === newer.page;
  };
  const byKey = new Map();
  for (const entry of before.items) {
    if (!byKey.has(entry.key)) byKey.set(entry.key, { gone: [], came: [] });
    byKey.get(entry.key).gone.push(entry);
  }
  for (const entry of after.items) {
    if (!byKey.has(entry.key)) byKey.set(entry.key, { gone: [], came: [] });
    byKey.get(entry.key).came.push(entry);
  }
  const stayed = [];  // [older, newer] pairs that kept their container
  const moved = [];
  for (const { gone, came } of byKey.values()) {
    for (let g = gone.length - 1; g >= 0; g--) {
      const c = came.findIndex((newer) => sameContainer(gone[g], newer));
      if (c < 0) continue;
      stayed.push([gone[g], came[c]]);
      gone.splice(g, 1);
      came.splice(c, 1);
    }
    const pairs = Math.min(gone.length, came.length);
    for (let p = 0; p < pairs; p++) moved.push([gone[p], came[p]]);
    for (const older of gone.slice(pairs)) {
      const name = itemName(older, names);
      const kind = kindOf(older.item);
      add(kind, 'removed', `${kind === 'widget' ? `Widget ${quoted(name)}` : name} removed from ${placeName(older)}`);
    }
    for (const newer of came.slice(pairs)) {
      const name = itemName(newer, names);
      const kind = kindOf(newer.item);
      add(kind, 'added', `${kind === 'widget' ? `Widget ${quoted(name)}` : name} added to ${placeName(newer)}`);
    }
  }
  // Apps gathered into a new folder, or let out of a removed one, on the same page are told
  // by the folder's own line.
  const byFolderLine = ([older, newer]) =>
    (newer.folder && !folderMatch.has(newer.folder) && !older.folder && pageMatch[older.page] === newer.page) ||
    (older.folder && !folderBecame.has(older.folder) && !newer.folder && pageMatch[older.page] === newer.page);
  for (const [older, newer] of moved.filter((pair) => !byFolderLine(pair))) {
    const name = itemName(newer, names);
    if (kindOf(newer.item) === 'widget') add('widget', 'moved', `Widget ${quoted(name)} moved to ${placeName(newer)}`);
    else add('app', 'moved', `${name} moved from ${placeName(older)} to ${placeName(newer)}`);
  }
  for (const [older, newer] of [...stayed, ...moved]) {
    if (isWidget(newer.item) && text(older.item.gridSize) !== text(newer.item.gridSize) && getWidgetDims(newer.item)) {
      add('widget', 'resized', `Widget ${quoted(itemName(newer, names))} resized to ${getWidgetDims(newer.item).label}`);
    } else if (!isWidget(newer.item) && text(older.item.displayName) && text(newer.item.displayName) &&
        older.item.displayName !== newer.item.displayName) {
      add('app', 'renamed', `${older.item.displayName} renamed to ${newer.item.displayName}`);
    }
  }
  for (const [, newer] of reordered(stayed, before, after)) {
    const name = itemName(newer, names);
    const label = kindOf(newer.item) === 'widget' ? `Widget ${quoted(name)}` : name;
    add(kindOf(newer.item), 'moved', `${label} moved within ${placeName(newer)}`);
  }
  return changes;
}

// Of the items that kept their container, those whose order against the others changed:
// per container, the items outside the longest run kept in the same order.
function reordered(stayed, before, after) {
  const position = (items) => new Map(items.map((entry, index) => [entry, index]));
  const oldIndex = position(before.items);
  const newIndex = position(after.items);
  const groups = new Map();
  for (const pair of stayed) {
    const container = pair[1].folder ?? `page:${pair[1].page}`;
    if (!groups.has(container)) groups.set(container, []);
    groups.get(container).push(pair);
  }
  const result = [];
  for (const pairs of groups.values()) {
    pairs.sort((x, y) => newIndex.get(x[1]) - newIndex.get(y[1]));
    const kept = longestIncreasing(pairs.map((pair) => oldIndex.get(pair[0])));
    pairs.forEach((pair, index) => {
      if (!kept.has(index)) result.push(pair);
    });
  }
  return result.sort((x, y) => newIndex.get(x[1]) - newIndex.get(y[1]));
}

// --- Telling what the phone made of a layout ------------------------------------------------

const PHONE_VERBS = { moved: 'moved', removed: 'left out', added: 'added', renamed: 'renamed', resized: 'resized' };
const KIND_ORDER = ['app', 'widget', 'folder', 'page'];

// One sentence for changes the phone made to a layout it was sent, from summarizeChanges:
// "The iPhone moved 2 apps and left out 1 widget".
export function describePhoneChanges(changes) {
  const counts = new Map();
  for (const { kind, action } of changes) {
    const key = `${action} ${kind}`;
    counts.set(key, (counts.get(key) ?? 0) + 1);
  }
  const clauses = [];
  for (const [action, verb] of Object.entries(PHONE_VERBS)) {
    for (const kind of KIND_ORDER) {
      const count = counts.get(`${action} ${kind}`);
      if (count) clauses.push(`${verb} ${plural(count, kind)}`);
    }
  }
  if (clauses.length === 0) return 'The iPhone changed nothing';
  const last = clauses.pop();
  return `The iPhone ${clauses.length ? `${clauses.join(', ')} and ${last}` : last}`;
}

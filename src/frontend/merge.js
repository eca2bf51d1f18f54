// "Keep my edits and add the iPhone's changes": a three-way merge of the layout the edits started
// from (`base`), the edited layout (`mine`) and the phone's layout now (`theirs`). Per item: moved
// only on the phone, it goes where the phone put it; moved by the user, it stays where the user
// put it; either way it takes the phone's fields (an update's new icon date, a resized widget).
// Added on the phone, it goes where the phone put it when that place still exists, else at the
// end; deleted on the phone, it goes. Folders created, renamed or emptied on the phone are as on
// the phone unless the user changed the same folder. Pure: the arguments are left unchanged, and
// the answer's lists and folders are its own (its other entries are the arguments' objects, which
// nothing changes).
import { DOCK_MAX, MAX_PAGES, cascadeFolderOverflow, cascadeOverflow } from './geometry.js';
import { folderApps, folderPages, isFolder, isWidget, keyedEntries } from './items.js';
import { longestIncreasing } from './sequence.js';

const textOf = (value) => JSON.stringify(value);

function normalised(raw) {
  const lists = Array.isArray(raw) ? raw.map((list) => (Array.isArray(list) ? list : [])) : [];
  return lists.length > 0 ? lists : [[]];
}

// The folders of a layout in reading order, each with its place and its apps' keys.
function foldersOf(raw, entries) {
  const folders = [];
  const byObject = new Map();
  raw.forEach((list, listIdx) => list.forEach((item, index) => {
    if (!isFolder(item)) return;
    const folder = { item, listIdx, index, keys: [] };
    folders.push(folder);
    byObject.set(item, folder);
  }));
  for (const entry of entries) if (entry.folder) byObject.get(entry.folder).keys.push(entry.key);
  return folders;
}

// Pairs each folder of `other` with a folder of `base`: most apps in common first, then the same
// name. Answers the base folder's index for each folder of `other` (-1: none).
function matchFolders(baseFolders, otherFolders) {
  const candidates = [];
  otherFolders.forEach((folder, o) => {
    const keys = new Set(folder.keys);
    baseFolders.forEach((older, b) => {
      const shared = older.keys.filter((key) => keys.has(key)).length;
      if (shared > 0) candidates.push({ o, b, shared });
    });
  });
  candidates.sort((x, y) => y.shared - x.shared);
  const match = otherFolders.map(() => -1);
  const taken = new Set();
  for (const { o, b } of candidates) {
    if (match[o] >= 0 || taken.has(b)) continue;
    match[o] = b;
    taken.add(b);
  }
  otherFolders.forEach((folder, o) => {
    if (match[o] >= 0) return;
    const b = baseFolders.findIndex((older, i) => !taken.has(i) && textOf(older.item.displayName) === textOf(folder.item.displayName));
    if (b >= 0) {
      match[o] = b;
      taken.add(b);
    }
  });
  return match;
}

// One layout read for the merge: each item's key with its container ('dock', 'page:N' or
// 'folder:ID', the folder's ID shared with the base's when they pair) and order in it.
function readLayout(raw, name, baseFolders) {
  const entries = keyedEntries(raw);
  const folders = foldersOf(raw, entries);
  // The base's folders are b0, b1, ...; another layout's folder takes the ID of the base folder
  // it pairs with, else one of its own.
  const match = baseFolders ? matchFolders(baseFolders, folders) : folders.map((_, i) => i);
  folders.forEach((folder, i) => { folder.id = match[i] >= 0 ? 'b' + match[i] : name + i; });
  const folderOf = new Map(folders.map((folder) => [folder.item, folder]));
  const places = new Map();
  const sequences = new Map();
  const add = (container, key) => {
    if (!sequences.has(container)) sequences.set(container, []);
    sequences.get(container).push(key);
  };
  // Each list's top-level slots: an item's key or a folder's ID. The entries come in reading
  // order, a folder's apps at the folder's place.
  const slots = new Map();
  let next = 0;
  raw.forEach((list, listIdx) => {
    slots.set(listName(listIdx), list.map((item) => {
      if (!isFolder(item)) return entries[next++].key;
      next += folderPages(item).reduce((sum, page) => sum + (Array.isArray(page) ? page.length : 0), 0);
      return folderOf.get(item).id;
    }));
  });
  for (const entry of entries) {
    const container = entry.folder ? 'folder:' + folderOf.get(entry.folder).id : listName(entry.listIdx);
    places.set(entry.key, { container, item: entry.item });
    add(container, entry.key);
  }
  return { raw, entries, folders, folderOf, places, sequences, slots };
}

const listName = (listIdx) => (listIdx === 0 ? 'dock' : 'page:' + listIdx);

// The keys of `later` that changed their place since `earlier`: another container, or out of
// the longest run of a container's items kept in the same order.
function movedKeys(earlier, later) {
  const moved = new Set();
  for (const [container, keys] of later.sequences) {
    const stayed = keys.filter((key) => earlier.places.get(key)?.container === container);
    for (const key of keys) if (earlier.places.has(key) && earlier.places.get(key).container !== container) moved.add(key);
    const order = new Map((earlier.sequences.get(container) ?? []).map((key, index) => [key, index]));
    const kept = longestIncreasing(stayed.map((key) => order.get(key)));
    stayed.forEach((key, index) => { if (!kept.has(index)) moved.add(key); });
  }
  return moved;
}

// The merged layout under construction: lists of slots (an item's key or a folder's ID) and the
// folders by ID, each with its fields and pages of keys.
function startFrom(mine) {
  const folders = new Map();
  for (const folder of mine.folders) {
    folders.set(folder.id, { fields: folder.item, pages: folderPages(folder.item).map((page) => (Array.isArray(page) ? [] : page)) });
  }
  const lists = mine.raw.map((list, listIdx) => mine.slots.get(listName(listIdx))
    .map((token) => (folders.has(token) ? { folder: token } : { key: token })));
  for (const entry of mine.entries) {
    if (!entry.folder) continue;
    const pageIdx = folderPages(entry.folder).findIndex((page) => Array.isArray(page) && page.includes(entry.item));
    folders.get(mine.folderOf.get(entry.folder).id).pages[pageIdx].push(entry.key);
  }
  return { lists, folders };
}

function removeKey(merged, key) {
  for (const list of merged.lists) {
    const index = list.findIndex((slot) => slot.key === key);
    if (index >= 0) return void list.splice(index, 1);
  }
  for (const folder of merged.folders.values()) {
    for (const page of folder.pages) {
      const index = Array.isArray(page) ? page.indexOf(key) : -1;
      if (index >= 0) return void page.splice(index, 1);
    }
  }
}

// Inserts `slot` into the merged container `container`, after `after` (a key or folder ID that
// stood before it on the phone) when that is there, else at `index`. Answers false when the
// container is gone.
function insertAt(merged, container, slot, after, index) {
  if (container.startsWith('folder:')) {
    const folder = merged.folders.get(container.slice(7));
    if (!folder || !merged.lists.some((list) => list.some((s) => s.folder === container.slice(7)))) return false;
    const pages = folder.pages.filter(Array.isArray);
    if (pages.length === 0) folder.pages.push([]);
    const page = folder.pages.find((p) => Array.isArray(p) && p.includes(after)) ?? folder.pages.find(Array.isArray);
    const at = page.indexOf(after);
    page.splice(at >= 0 ? at + 1 : Math.min(index, page.length), 0, slot.key);
    return true;
  }
  const listIdx = container === 'dock' ? 0 : Number(container.slice(5));
  const list = merged.lists[listIdx];
  if (!list) return false;
  const at = list.findIndex((s) => (s.key ?? s.folder) === after && after !== undefined);
  list.splice(at >= 0 ? at + 1 : Math.min(index, list.length), 0, slot);
  return true;
}

// What stood before `key` in its container on the phone, and its index there.
function neighbourOnPhone(theirs, container, token) {
  const sequence = container.startsWith('folder:') ? theirs.sequences.get(container) ?? [] : theirs.slots.get(container) ?? [];
  const index = sequence.indexOf(token);
  return { after: index > 0 ? sequence[index - 1] : undefined, index: Math.max(0, index) };
}

function placeAtEnd(merged, slot) {
  if (merged.lists.length < 2) merged.lists.push([]);
  merged.lists[merged.lists.length - 1].push(slot);
}

function folderFields(item) {
  const { iconLists, ...fields } = item;
  return fields;
}

export function mergeLayouts(baseRaw, mineRaw, theirsRaw) {
  const base = readLayout(normalised(baseRaw), 'b', null);
  const mine = readLayout(normalised(mineRaw), 'm', base.folders);
  const theirs = readLayout(normalised(theirsRaw), 't', base.folders);
  const merged = startFrom(mine);

  // Deleted on the phone.
  for (const key of base.places.keys()) {
    if (mine.places.has(key) && !theirs.places.has(key)) removeKey(merged, key);
  }

  // Folders new on the phone stand where the phone put them; renamed on the phone, they take its
  // name unless the user renamed them too.
  for (const folder of theirs.folders) {
    if (merged.folders.has(folder.id)) {
      const older = base.folders[Number(folder.id.slice(1))];
      const kept = merged.folders.get(folder.id);
      if (older && textOf(folderFields(kept.fields)) === textOf(folderFields(older.item))) kept.fields = folder.item;
      continue;
    }
    if (folder.id.startsWith('b')) continue;  // the user let it go: its apps follow their own rules
    merged.folders.set(folder.id, { fields: folder.item, pages: [[]] });
    const container = listName(folder.listIdx);
    const { after, index } = neighbourOnPhone(theirs, container, folder.id);
    if (!insertAt(merged, container, { folder: folder.id }, after, index)) placeAtEnd(merged, { folder: folder.id });
  }

  // Moved only on the phone, or new on it: where the phone put it.
  const phoneMoved = movedKeys(base, theirs);
  const userMoved = movedKeys(base, mine);
  for (const entry of theirs.entries) {
    const { key } = entry;
    const isNew = !mine.places.has(key);
    const follow = base.places.has(key) && mine.places.has(key) && phoneMoved.has(key) && !userMoved.has(key);
    if (!isNew && !follow) continue;
    if (follow) removeKey(merged, key);
    const { container } = theirs.places.get(key);
    const { after, index } = neighbourOnPhone(theirs, container, key);
    if (!insertAt(merged, container, { key }, after, index)) placeAtEnd(merged, { key });
  }

  return materialise(merged, base, mine, theirs);
}

// Whether two entries hold the same fields and values (the order of fields aside).
function sameEntry(a, b) {
  if (a === b) return true;
  if (a === null || b === null || typeof a !== 'object' || typeof b !== 'object') return false;
  const keys = Object.keys(a);
  if (keys.length !== Object.keys(b).length) return false;
  return keys.every((key) => a[key] === b[key] ||
    (typeof a[key] === 'object' && typeof b[key] === 'object' && textOf(a[key]) === textOf(b[key])));
}

// The item for a key: the phone's version, unless only the user changed it.
function itemFor(key, base, mine, theirs) {
  const phone = theirs.places.get(key)?.item;
  const own = mine.places.get(key)?.item;
  if (phone === undefined) return own;
  const original = base.places.get(key)?.item;
  if (original === undefined || own === undefined || sameEntry(own, original)) return phone;
  return sameEntry(phone, original) ? own : phone;
}

function materialise(merged, base, mine, theirs) {
  const raw = merged.lists.map((list) => list.flatMap((slot) => {
    if (slot.key !== undefined) return [itemFor(slot.key, base, mine, theirs)];
    const folder = merged.folders.get(slot.folder);
    const item = { ...folderFields(folder.fields),
      iconLists: folder.pages.map((page) => (Array.isArray(page) ? page.map((key) => itemFor(key, base, mine, theirs)) : page)) };
    return folderApps(item).length > 0 ? [item] : [];
  }));
  // The Dock keeps apps and folders up to its limit; the rest goes to the front of the first page.
  const surplus = raw[0].filter(isWidget);
  raw[0] = raw[0].filter((item) => !isWidget(item));
  surplus.push(...raw[0].splice(DOCK_MAX));
  if (surplus.length > 0) {
    if (raw.length < 2) raw.push([]);
    raw[1].unshift(...surplus);
  }
  for (const list of raw) for (const item of list) if (isFolder(item)) cascadeFolderOverflow(item);
  cascadeOverflow(raw);
  while (raw.length - 1 > MAX_PAGES && raw[raw.length - 1].length === 0) raw.pop();
  return raw;
}

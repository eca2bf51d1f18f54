// What the entries of a layout's `raw` are, and how to address them. `raw[0]` is the dock and
// `raw[p + 1]` is page p; a source or target names a list by that page index (-1 for the dock).
// No DOM; node imports it for the tests.

export function isObject(value) {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}
export function isFolder(item) { return isObject(item) && item.listType === 'folder'; }
export function isWidget(item) { return isObject(item) && !!item.gridSize; }
export function isApp(item) { return isObject(item) && !isFolder(item) && !isWidget(item); }
export function iconKey(item) { return isObject(item) ? item.bundleIdentifier || item.displayIdentifier : undefined; }
export function folderPages(folder) { return Array.isArray(folder.iconLists) ? folder.iconLists : []; }
export function folderApps(folder) { return folderPages(folder).flatMap((page) => (Array.isArray(page) ? page : [])); }
export function itemName(item) { return isObject(item) && typeof item.displayName === 'string' ? item.displayName : ''; }

const nonEmptyText = (value) => (typeof value === 'string' && value ? value : '');

// The identity of an entry that is not a folder, the same in every copy of the layout and after
// the phone changed its other fields: an app by its bundle (or display) identifier, a widget by
// its app and widget identifiers, a stack by those of its widgets, anything else by its JSON
// text. Two entries may share a key (two weather widgets); `keyedEntries` numbers them.
export function itemKey(item) {
  if (isWidget(item)) {
    const id = [nonEmptyText(item.containerBundleIdentifier), nonEmptyText(item.widgetIdentifier)].join('/');
    if (id !== '/') return 'widget:' + id;
    if (Array.isArray(item.elements) && item.elements.length > 0) {
      return 'stack:' + JSON.stringify(item.elements.map((inner) => (isObject(inner)
        ? [nonEmptyText(inner.containerBundleIdentifier), nonEmptyText(inner.widgetIdentifier)] : inner)));
    }
  } else if (isObject(item) && !isFolder(item)) {
    const id = nonEmptyText(item.bundleIdentifier) || nonEmptyText(item.displayIdentifier);
    if (id) return 'app:' + id;
  }
  return 'entry:' + (JSON.stringify(item) ?? 'undefined');
}

// Every entry that is not a folder, top-level or inside a folder, in reading order (the dock,
// then the pages; a folder's apps at the folder's place). `key` is the entry's itemKey with its
// occurrence among entries of that key ("app:com.x#0"); `folder` is the folder object holding it.
export function keyedEntries(raw) {
  const seen = new Map();
  const entries = [];
  const note = (item, listIdx, folder) => {
    const base = itemKey(item);
    const n = seen.get(base) ?? 0;
    seen.set(base, n + 1);
    entries.push({ key: base + '#' + n, baseKey: base, item, listIdx, folder });
  };
  raw.forEach((list, listIdx) => {
    for (const item of list) {
      if (!isFolder(item)) note(item, listIdx, null);
      else for (const page of folderPages(item)) if (Array.isArray(page)) for (const inner of page) note(inner, listIdx, item);
    }
  });
  return entries;
}

// A layout as the server sent it, made safe to index: `raw` an array whose every element is a
// list, with the dock first. Unknown fields stay as they are.
export function normaliseLayout(answer) {
  const layout = isObject(answer) ? { ...answer } : {};
  const raw = Array.isArray(layout.raw) ? layout.raw.map((list) => (Array.isArray(list) ? list : [])) : [];
  if (raw.length === 0) raw.push([]);
  layout.raw = raw;
  return layout;
}

export function listAt(raw, pageIdx) {
  return Number.isInteger(pageIdx) ? raw[pageIdx + 1] : undefined;
}

// The entry a source names: a top-level item, or (zone 'folder') one entry of the folder at
// pageIdx/itemIdx. Undefined when there is none.
export function itemAt(raw, source) {
  if (!isObject(source)) return undefined;
  const list = listAt(raw, source.pageIdx);
  if (!Array.isArray(list) || !Number.isInteger(source.itemIdx) || source.itemIdx < 0) return undefined;
  if (source.itemIdx >= list.length) return undefined;
  const item = list[source.itemIdx];
  if (source.zone !== 'folder') return item;
  if (!isFolder(item) || !Number.isInteger(source.folderPageIdx) || !Number.isInteger(source.folderAppIdx)) return undefined;
  const page = folderPages(item)[source.folderPageIdx];
  if (!Array.isArray(page) || source.folderAppIdx < 0 || source.folderAppIdx >= page.length) return undefined;
  return page[source.folderAppIdx];
}

// Display names of the layout's apps by bundle identifier, folders' apps included.
export function appNamesByBundle(raw) {
  const names = new Map();
  const note = (item) => {
    if (isApp(item) && typeof item.bundleIdentifier === 'string' && itemName(item) && !names.has(item.bundleIdentifier)) {
      names.set(item.bundleIdentifier, item.displayName);
    }
  };
  for (const list of raw) {
    for (const item of list) {
      if (isFolder(item)) folderApps(item).forEach(note);
      else note(item);
    }
  }
  return names;
}

function lastDotPart(text) {
  return typeof text === 'string' && text ? text.split('.').pop() : '';
}

// A widget's title: the name of its app when that app is in the layout, else the last part of
// its identifiers.
export function widgetName(widget, appNames) {
  const bundle = widget.containerBundleIdentifier;
  if (typeof bundle === 'string' && appNames.has(bundle)) return appNames.get(bundle);
  return lastDotPart(bundle) || lastDotPart(widget.widgetIdentifier);
}

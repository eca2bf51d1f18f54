// What a screen reader hears: the name of each tile and the words for a place in the layout.
// No DOM; node imports it for the tests.
import { GRID_COLS, getWidgetCellCount, getWidgetDims } from './geometry.js';
import { folderApps, isFolder, isObject, isWidget, itemAt, itemName, listAt, widgetName } from './items.js';

// A folder page shows its apps 3 by 3.
export const FOLDER_COLS = 3;

// "Maps"; "Folder Games, 4 apps"; "Weather, 4×2 widget"; "Smart Stack, Weather, Calendar, 2×2 widget".
export function tileName(item, appNames) {
  if (isFolder(item)) {
    const count = folderApps(item).length;
    return 'Folder ' + (itemName(item) || 'without a name') + ', ' + count + (count === 1 ? ' app' : ' apps');
  }
  if (isWidget(item)) {
    // The words the tile shows, in their order, so that the name holds its visible label.
    const stack = Array.isArray(item.elements) && item.elements.length > 0;
    const shown = stack ? ['Smart Stack', ...item.elements.map((part) => (isObject(part) ? widgetName(part, appNames) : ''))]
      : [widgetName(item, appNames) || 'Widget'];
    const dims = getWidgetDims(item);
    return [...shown, dims && dims.label].filter(Boolean).join(', ') + ' widget';
  }
  return itemName(item) || 'App without a name';
}

// The short name used in announcements: the app's or folder's name, a widget's title.
export function shortName(item, appNames) {
  if (isWidget(item)) return tileName(item, appNames).replace(/, \S+ widget$/, ' widget');
  if (isFolder(item)) return 'Folder ' + (itemName(item) || 'without a name');
  return tileName(item, appNames);
}

// The cell at which list[itemIdx] starts.
export function cellOf(list, itemIdx) {
  let cells = 0;
  for (let i = 0; i < itemIdx; i++) cells += getWidgetCellCount(list[i]);
  return cells;
}

// "Page 2, row 1, column 3", "Dock, position 2", "Folder Games, page 1, row 1, column 2".
export function describePlace(raw, place) {
  if (place.zone === 'folder') {
    const folder = itemAt(raw, { ...place, zone: 'page' });
    const name = 'Folder ' + (itemName(folder) || 'without a name');
    const idx = place.folderAppIdx;
    return name + ', page ' + (place.folderPageIdx + 1) + ', row ' + (Math.floor(idx / FOLDER_COLS) + 1) +
      ', column ' + ((idx % FOLDER_COLS) + 1);
  }
  if (place.pageIdx === -1) return 'Dock, position ' + (place.itemIdx + 1);
  const cell = cellOf(listAt(raw, place.pageIdx) || [], place.itemIdx);
  return 'Page ' + (place.pageIdx + 1) + ', row ' + (Math.floor(cell / GRID_COLS) + 1) + ', column ' + ((cell % GRID_COLS) + 1);
}

// Where `item` (an object of `raw`, found by identity) stands: a place shaped like a drag source.
export function findPlace(raw, item) {
  for (let listIdx = 0; listIdx < raw.length; listIdx++) {
    const list = raw[listIdx];
    const zone = listIdx === 0 ? 'dock' : 'page';
    for (let itemIdx = 0; itemIdx < list.length; itemIdx++) {
      const entry = list[itemIdx];
      if (entry === item) return { zone, pageIdx: listIdx - 1, itemIdx };
      if (!isFolder(entry) || !Array.isArray(entry.iconLists)) continue;
      for (let folderPageIdx = 0; folderPageIdx < entry.iconLists.length; folderPageIdx++) {
        const page = entry.iconLists[folderPageIdx];
        const folderAppIdx = Array.isArray(page) ? page.indexOf(item) : -1;
        if (folderAppIdx >= 0) return { zone: 'folder', pageIdx: listIdx - 1, itemIdx, folderPageIdx, folderAppIdx };
      }
    }
  }
  return null;
}

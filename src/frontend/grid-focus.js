// The grid pattern for the tile grids (each page, the Dock, each folder page): rows for screen
// readers, one Tab stop per grid that remembers its tile across redraws, the arrow keys, Home
// and End moving the focus, and the focus kept on the same place when a redraw replaces a tile.
import { el, isShown } from './shell.js';

const GRIDS = '.page-grid, #dock-grid, .folder-grid';
const TILES = '.grid-item[tabindex]';

// Which tile of each grid holds the grid's Tab stop, by the grid's label.
const stops = new Map();
let focusWish = null;

// Makes `grid` a named grid and puts `tiles` into rows: `rowOf(index)` is the row of tiles[index].
// Tiles of one row follow each other. The rows take no box, so the tiles stay items of the grid.
export function fillGridRows(grid, label, tiles, rowOf) {
  grid.setAttribute('role', 'grid');
  grid.setAttribute('aria-label', label);
  let row = null;
  let rowIdx = -1;
  tiles.forEach((tile, index) => {
    const wanted = rowOf(index);
    if (!row || wanted !== rowIdx) {
      row = document.createElement('div');
      row.className = 'grid-row';
      row.setAttribute('role', 'row');
      grid.appendChild(row);
      rowIdx = wanted;
    }
    row.appendChild(tile);
  });
}

function tilesOf(grid) {
  return Array.from(grid.querySelectorAll(TILES));
}

// Gives every grid in the page exactly one tile in the Tab order.
export function updateTabStops() {
  for (const grid of document.querySelectorAll(GRIDS)) {
    const tiles = tilesOf(grid);
    if (tiles.length === 0) continue;
    const wanted = Math.min(stops.get(grid.getAttribute('aria-label')) ?? 0, tiles.length - 1);
    tiles.forEach((tile, index) => {
      const tabIndex = index === wanted ? 0 : -1;
      if (tile.tabIndex !== tabIndex) tile.tabIndex = tabIndex;
    });
  }
}

function gridOf(tile) {
  return tile.closest(GRIDS);
}

// `tile` becomes its grid's Tab stop.
function makeStop(tile) {
  const grid = gridOf(tile);
  if (!grid) return;
  const tiles = tilesOf(grid);
  stops.set(grid.getAttribute('aria-label'), tiles.indexOf(tile));
  for (const other of tiles) {
    const tabIndex = other === tile ? 0 : -1;
    if (other.tabIndex !== tabIndex) other.tabIndex = tabIndex;
  }
}

export function focusTile(tile) {
  makeStop(tile);
  tile.focus();
}

// The place a tile shows, shaped like a drag source; null for anything else.
export function placeOfTile(node) {
  if (!(node instanceof Element) || !node.matches(TILES)) return null;
  if (node.classList.contains('folder-app')) {
    const folder = el['folder-pages'].dataset;
    return { zone: 'folder', pageIdx: Number(folder.pageIdx), itemIdx: Number(folder.itemIdx),
      folderPageIdx: Number(node.dataset.folderPageIdx), folderAppIdx: Number(node.dataset.folderAppIdx) };
  }
  return { zone: node.dataset.zone, pageIdx: Number(node.dataset.pageIdx), itemIdx: Number(node.dataset.itemIdx) };
}

// The tile drawn for `place`, if it is drawn.
export function tileAt(place) {
  if (!place) return null;
  if (place.zone === 'folder') {
    const pages = el['folder-pages'];
    if (!isShown(el['folder-modal'])) return null;
    if (Number(pages.dataset.pageIdx) !== place.pageIdx || Number(pages.dataset.itemIdx) !== place.itemIdx) return null;
    return pages.querySelector(`.folder-app[data-folder-page-idx="${place.folderPageIdx}"][data-folder-app-idx="${place.folderAppIdx}"]`);
  }
  const container = place.pageIdx === -1 ? el['dock-grid'] : el['pages-row'];
  return container.querySelector(`.grid-item[data-page-idx="${place.pageIdx}"][data-item-idx="${place.itemIdx}"][tabindex]`);
}

// The place of the focused tile, taken before a redraw replaces it.
export function focusedPlace() {
  return placeOfTile(document.activeElement);
}

// Where the focus goes after the next redraw, instead of the place it was on.
export function focusAfterRedraw(place) {
  focusWish = place;
}

// After a redraw: the tile at the wished place, else at `before`; an entry of a folder whose
// window is not open focuses the folder's tile. While the folder window is open the focus stays
// inside it.
export function restoreFocus(before) {
  const place = focusWish || before;
  focusWish = null;
  if (!place) return;
  let tile = tileAt(place) || (place.zone === 'folder' ? tileAt({ zone: 'page', pageIdx: place.pageIdx, itemIdx: place.itemIdx }) : null);
  const dialog = el['folder-modal'];
  if (isShown(dialog) && !(tile && dialog.contains(tile))) tile = dialog.querySelector('.folder-app[tabindex="0"]');
  if (tile && tile !== document.activeElement) focusTile(tile);
  else if (!tile && isShown(dialog) && !dialog.contains(document.activeElement)) el['folder-name'].focus();
}

function centre(rect) {
  return { x: rect.left + rect.width / 2, y: rect.top + rect.height / 2 };
}

// The nearest tile above or below `tile`, preferring tiles in the same column.
function tileInColumn(tiles, tile, down) {
  const from = centre(tile.getBoundingClientRect());
  let best = null;
  let bestScore = Infinity;
  for (const other of tiles) {
    const at = centre(other.getBoundingClientRect());
    const dy = down ? at.y - from.y : from.y - at.y;
    if (dy < 1) continue;
    const score = dy + Math.abs(at.x - from.x) * 3;
    if (score < bestScore) {
      best = other;
      bestScore = score;
    }
  }
  return best;
}

function neighbour(tiles, tile, key) {
  const index = tiles.indexOf(tile);
  switch (key) {
    case 'ArrowLeft': return tiles[index - 1];
    case 'ArrowRight': return tiles[index + 1];
    case 'ArrowUp': return tileInColumn(tiles, tile, false);
    case 'ArrowDown': return tileInColumn(tiles, tile, true);
    case 'Home': return tiles[0];
    case 'End': return tiles[tiles.length - 1];
    default: return undefined;
  }
}

function onGridKey(event) {
  const tile = event.target instanceof Element ? event.target : null;
  if (!tile || !tile.matches(TILES) || event.altKey || event.ctrlKey || event.metaKey) return;
  const grid = gridOf(tile);
  if (!grid || !['ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown', 'Home', 'End'].includes(event.key)) return;
  event.preventDefault();
  const next = neighbour(tilesOf(grid), tile, event.key);
  if (next) focusTile(next);
}

export function bindGridFocus() {
  for (const container of [el['pages-row'], el['dock-grid'], el['folder-pages']]) {
    container.addEventListener('keydown', onGridKey);
    // A tile clicked or focused by a screen reader becomes its grid's Tab stop.
    container.addEventListener('focusin', (event) => {
      if (event.target instanceof Element && event.target.matches(TILES)) makeStop(event.target);
    });
  }
}

// Draws the pages and the dock from the store. Tiles carry what the handlers need in data
// attributes; no listener is attached here. Never changes `raw`.
import {
  DOCK_MAX, FOLDER_PAGE_MAX, GRID_CELLS, GRID_COLS, MAX_PAGES, getNudgeTarget, getPageCellCount, getWidgetCellCount, getWidgetDims,
} from './geometry.js';
import { appNamesByBundle, folderApps, iconKey, isFolder, isObject, isWidget, widgetName } from './items.js';
import { fillGridRows } from './grid-focus.js';
import { createButton, createTextElement, el } from './shell.js';
import { tileName } from './tile-names.js';

function iconSource(icons, bundleId) {
  const data = bundleId && Object.prototype.hasOwnProperty.call(icons, bundleId) ? icons[bundleId] : null;
  return typeof data === 'string' && data ? 'data:image/png;base64,' + data : null;
}

// Images of the drawing being replaced, by icon, to be moved into the new one: an image moved
// keeps its decoded picture, while one made anew decodes its base64 source again, which cost
// more than the rest of a redraw. Only images drawn from the same icons are taken.
let spareImages = { icons: null, byIcon: new Map() };

function keepImagesOf(icons, containers) {
  spareImages = { icons, byIcon: new Map() };
  for (const container of containers) {
    for (const img of container.querySelectorAll('img[data-icon]')) {
      const key = img.dataset.icon;
      if (!spareImages.byIcon.has(key)) spareImages.byIcon.set(key, []);
      spareImages.byIcon.get(key).push(img);
    }
  }
}

export function createIconImage(icons, bundleId, alt) {
  const spare = spareImages.icons === icons ? spareImages.byIcon.get(bundleId)?.pop() : undefined;
  if (spare) {
    spare.removeAttribute('class');
    spare.alt = alt || '';
    return spare;
  }
  const src = iconSource(icons, bundleId);
  if (!src) return null;
  const img = document.createElement('img');
  img.src = src;
  img.alt = alt || '';
  img.draggable = false;
  img.dataset.icon = bundleId;
  return img;
}

export function fillAppElement(node, item, icons) {
  const frame = document.createElement('div');
  frame.className = 'app-icon';
  const img = createIconImage(icons, iconKey(item), item.displayName);
  if (img) frame.appendChild(img);
  node.append(frame, createTextElement('div', 'item-label', item.displayName));
  if (item.displayName) node.title = item.displayName;
}

// What one drawing needs besides the list being drawn.
function drawingContext(store) {
  return { raw: store.raw, icons: store.icons, appNames: appNamesByBundle(store.raw) };
}

function markItemElement(node, zone, pageIdx, itemIdx, folder) {
  node.dataset.zone = zone;
  node.dataset.pageIdx = pageIdx;
  node.dataset.itemIdx = itemIdx;
  node.dataset.isFolder = folder ? '1' : '0';
}

function createGridItem(ctx, item, zone, pageIdx, itemIdx) {
  const node = document.createElement('div');
  node.className = 'grid-item';
  node.setAttribute('role', 'gridcell');
  markItemElement(node, zone, pageIdx, itemIdx, isFolder(item));
  if (!isObject(item)) {
    // A text or null entry holds its cell but shows nothing and takes no drops.
    node.classList.add('grid-filler');
    return node;
  }
  if (isWidget(item)) fillWidgetElement(ctx, node, item, pageIdx, itemIdx);
  else if (isFolder(item)) fillFolderElement(ctx, node, item);
  else fillAppElement(node, item, ctx.icons);
  if (!isWidget(item)) node.draggable = true;
  nameTile(node, tileName(item, ctx.appNames));
  return node;
}

// A tile takes the focus (its grid decides which one is in the Tab order), tells its name and
// how to move it, and carries the button that opens its menu of moves.
export function nameTile(node, name) {
  node.tabIndex = -1;
  node.setAttribute('aria-label', name);
  node.setAttribute('aria-describedby', 'tile-help');
  const menu = createButton('⋯', '', 'tile-menu-btn');
  menu.tabIndex = -1;
  menu.setAttribute('aria-label', 'Moves for ' + name);
  menu.setAttribute('aria-haspopup', 'menu');
  node.appendChild(menu);
}

function fillFolderElement(ctx, node, folder) {
  node.classList.add('folder');
  node.title = 'Click to open folder';
  const frame = document.createElement('div');
  frame.className = 'app-icon folder-icon';
  for (const app of folderApps(folder).slice(0, FOLDER_PAGE_MAX)) {
    const mini = document.createElement('div');
    mini.className = 'folder-mini';
    const img = createIconImage(ctx.icons, iconKey(app), '');
    if (img) mini.appendChild(img);
    frame.appendChild(mini);
  }
  node.append(frame, createTextElement('div', 'item-label', folder.displayName));
}

function createWidgetTitle(ctx, bundleId, name, className) {
  const line = document.createElement('div');
  line.className = className;
  const frame = createIconImage(ctx.icons, bundleId, '');
  if (frame) {
    frame.className = 'widget-icon';
    line.appendChild(frame);
  }
  const text = document.createElement('span');
  text.textContent = name;
  line.appendChild(text);
  return line;
}

function fillWidgetElement(ctx, node, widget, pageIdx, itemIdx) {
  node.classList.add('widget', 'size-' + widget.gridSize);
  const body = document.createElement('div');
  body.className = 'widget-body';
  const stack = Array.isArray(widget.elements) ? widget.elements : [];
  // The spaces keep the words of adjacent lines apart in the tile's text, which its name holds.
  if (stack.length > 0) {
    body.append(createWidgetTitle(ctx, null, 'Smart Stack', 'widget-title'), ' ');
    for (const element of stack) {
      const part = isObject(element) ? element : {};
      body.append(createWidgetTitle(ctx, part.containerBundleIdentifier, widgetName(part, ctx.appNames), 'stack-line'), ' ');
    }
  } else {
    body.append(createWidgetTitle(ctx, widget.containerBundleIdentifier,
      widgetName(widget, ctx.appNames) || 'Widget', 'widget-title'), ' ');
  }
  const dims = getWidgetDims(widget);
  if (dims) body.appendChild(createTextElement('span', 'size-tag', dims.label));
  const nudges = createNudgeButtons(ctx.raw[pageIdx + 1], itemIdx, dims);
  if (nudges) body.appendChild(nudges);
  node.appendChild(body);
}

const NUDGE_BUTTONS = [
  { direction: 'up', text: '↑', title: 'Move up' },
  { direction: 'down', text: '↓', title: 'Move down' },
  { direction: 'left', text: '←', title: 'Move left', narrowOnly: true },
  { direction: 'right', text: '→', title: 'Move right', narrowOnly: true },
];

function createNudgeButtons(list, itemIdx, dims) {
  const narrow = !dims || dims.cols < GRID_COLS;
  const group = document.createElement('div');
  group.className = 'nudge-buttons';
  for (const spec of NUDGE_BUTTONS) {
    if (spec.narrowOnly && !narrow) continue;
    if (getNudgeTarget(list, itemIdx, spec.direction) <= 0) continue;
    const button = createButton(spec.text, spec.title, 'nudge-btn nudge-' + spec.direction);
    button.dataset.direction = spec.direction;
    button.tabIndex = -1;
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
  cell.setAttribute('aria-hidden', 'true');
  return cell;
}

function createToolButton(text, title, className, action, pageIdx) {
  const button = createButton(text, title, 'page-tool ' + className);
  button.dataset.pageAction = action;
  button.dataset.pageIdx = pageIdx;
  return button;
}

function createPageToolbar(page, pageIdx, pageCount) {
  const toolbar = document.createElement('div');
  toolbar.className = 'page-toolbar';
  toolbar.appendChild(createTextElement('span', 'page-label', 'Page ' + (pageIdx + 1)));
  if (pageIdx > 0) {
    toolbar.appendChild(createToolButton('←', 'Swap with Page ' + pageIdx, 'page-move-left', 'swap-left', pageIdx));
  }
  if (pageIdx < pageCount - 1) {
    toolbar.appendChild(createToolButton('→', 'Swap with Page ' + (pageIdx + 2), 'page-move-right', 'swap-right', pageIdx));
  }
  if (page.length === 0) {
    toolbar.appendChild(createToolButton('×', 'Delete empty page', 'page-delete', 'delete', pageIdx));
  }
  return toolbar;
}

function createPageScreen(ctx, pageIdx) {
  const page = ctx.raw[pageIdx + 1];
  const screen = document.createElement('div');
  screen.className = 'phone-screen';
  screen.dataset.zone = 'page';
  screen.dataset.pageIdx = pageIdx;
  screen.appendChild(createPageToolbar(page, pageIdx, ctx.raw.length - 1));
  const grid = document.createElement('div');
  grid.className = 'page-grid';
  const tiles = page.map((item, itemIdx) => createGridItem(ctx, item, 'page', pageIdx, itemIdx));
  const rows = [];
  page.reduce((cells, item) => {
    rows.push(Math.floor(cells / GRID_COLS));
    return cells + getWidgetCellCount(item);
  }, 0);
  fillGridRows(grid, 'Page ' + (pageIdx + 1), tiles, (index) => rows[index]);
  const emptyCells = Math.max(0, GRID_CELLS - getPageCellCount(page));
  for (let k = 0; k < emptyCells; k++) grid.appendChild(createEmptyCell('page', pageIdx, page.length + k));
  screen.appendChild(grid);
  return screen;
}

function createAddPageScreen() {
  const screen = document.createElement('div');
  screen.className = 'phone-screen add-page-screen';
  screen.textContent = '+ Add Page';
  screen.setAttribute('role', 'button');
  screen.tabIndex = 0;
  return screen;
}

function renderDock(ctx) {
  const dock = ctx.raw[0];
  const grid = el['dock-grid'];
  grid.replaceChildren();
  fillGridRows(grid, 'Dock', dock.map((item, itemIdx) => createGridItem(ctx, item, 'dock', -1, itemIdx)), () => 0);
  for (let slot = dock.length; slot < DOCK_MAX; slot++) {
    const placeholder = createTextElement('div', 'dock-slot', '');
    placeholder.setAttribute('aria-hidden', 'true');
    grid.appendChild(placeholder);
  }
}

function renderAllPages(ctx) {
  const screens = [];
  for (let pageIdx = 0; pageIdx < ctx.raw.length - 1; pageIdx++) screens.push(createPageScreen(ctx, pageIdx));
  if (ctx.raw.length - 1 < MAX_PAGES) screens.push(createAddPageScreen());
  el['pages-row'].replaceChildren(...screens);
}

// Draws the lists of `raw` named in `lists` (indices into `raw`), or everything when null.
export function renderGrid(store, lists) {
  const ctx = drawingContext(store);
  if (lists === null) {
    keepImagesOf(ctx.icons, [el['pages-row'], el['dock-grid']]);
    renderAllPages(ctx);
    renderDock(ctx);
  } else {
    const replaced = lists.map((listIdx) => (listIdx === 0 ? el['dock-grid'] : el['pages-row'].children[listIdx - 1]));
    keepImagesOf(ctx.icons, replaced.filter(Boolean));
    for (const listIdx of lists) {
      if (listIdx === 0) renderDock(ctx);
      else el['pages-row'].children[listIdx - 1].replaceWith(createPageScreen(ctx, listIdx - 1));
    }
  }
  spareImages = { icons: null, byIcon: new Map() };
}

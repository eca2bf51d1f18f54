// Home-screen geometry: limits, cell counts and the widget nudge rule. No side effects,
// no DOM; the page uses these as globals and node loads the file for its tests.
'use strict';

const GRID_COLS = 4;
const GRID_ROWS = 6;
const GRID_CELLS = GRID_COLS * GRID_ROWS;
const FOLDER_PAGE_MAX = 9;
const MAX_FOLDER_PAGES = 15;
const MAX_PAGES = 15;

const WIDGET_SIZES = {
  small: { cells: 4, cols: 2, rows: 2 },
  medium: { cells: 8, cols: 4, rows: 2 },
  large: { cells: 16, cols: 4, rows: 4 },
  extraLarge: { cells: 16, cols: 4, rows: 4 },
};

function widgetSize(item) {
  if (!item || typeof item !== 'object' || !item.gridSize) return null;
  return Object.prototype.hasOwnProperty.call(WIDGET_SIZES, item.gridSize) ? WIDGET_SIZES[item.gridSize] : null;
}

function getWidgetCellCount(item) {
  const size = widgetSize(item);
  return size ? size.cells : 1;
}

function getWidgetDims(item) {
  const size = widgetSize(item);
  if (!size) return null;
  return { cols: size.cols, rows: size.rows, label: size.cols + '\u00D7' + size.rows };
}

function getPageCellCount(page) {
  if (!Array.isArray(page)) return 0;
  return page.reduce((sum, item) => sum + getWidgetCellCount(item), 0);
}

function cellsOf(list, from, to) {
  let sum = 0;
  for (let i = from; i < to; i++) sum += getWidgetCellCount(list[i]);
  return sum;
}

// How many cells the widget at list[itemIdx] can move towards `direction`; 0 when it cannot.
function getNudgeTarget(list, itemIdx, direction) {
  const dims = getWidgetDims(list[itemIdx]);
  const widgetCols = dims ? dims.cols : 1;
  const cellsBefore = cellsOf(list, 0, itemIdx);
  const cellsAfter = cellsOf(list, itemIdx + 1, list.length);
  const currentCol = cellsBefore % GRID_COLS;

  let distance;
  let available;
  if (direction === 'up' || direction === 'down') {
    const snappedCol = currentCol <= GRID_COLS - widgetCols ? Math.round(currentCol / widgetCols) * widgetCols : 0;
    // A widget two rows high may start on rows 0, 2 and 4 of its column.
    const allowed = [snappedCol, 8 + snappedCol, 16 + snappedCol];
    const at = allowed.indexOf(cellsBefore);
    if (direction === 'up') {
      if (at >= 0) {
        distance = at > 0 ? cellsBefore - allowed[at - 1] : 0;
      } else {
        const below = allowed.filter((cell) => cell < cellsBefore);
        distance = below.length ? cellsBefore - below[below.length - 1] : cellsBefore;
      }
      available = cellsBefore;
    } else {
      if (at >= 0) {
        distance = at < allowed.length - 1 ? allowed[at + 1] - cellsBefore : 0;
      } else {
        const above = allowed.filter((cell) => cell > cellsBefore);
        distance = above.length ? above[0] - cellsBefore : 0;
      }
      available = cellsAfter;
    }
  } else if (direction === 'left' || direction === 'right') {
    const blocked = direction === 'right' ? currentCol + widgetCols >= GRID_COLS : currentCol === 0;
    distance = blocked ? 0 : widgetCols;
    available = direction === 'right' ? cellsAfter : cellsBefore;
  } else {
    return 0;
  }
  return available < distance ? 0 : distance;
}

// Keeps every folder page at FOLDER_PAGE_MAX apps by pushing the surplus to the front of the
// next page; never makes more than MAX_FOLDER_PAGES pages and drops trailing empty ones.
function cascadeFolderOverflow(folder) {
  const pages = folder && Array.isArray(folder.iconLists) ? folder.iconLists : null;
  if (!pages) return;
  for (let p = 0; p < pages.length; p++) {
    if (!Array.isArray(pages[p])) continue;
    while (pages[p].length > FOLDER_PAGE_MAX) {
      if (p === pages.length - 1) {
        if (pages.length >= MAX_FOLDER_PAGES) break;
        pages.push([]);
      }
      if (!Array.isArray(pages[p + 1])) pages[p + 1] = [];
      pages[p + 1].unshift(pages[p].pop());
    }
  }
  while (pages.length > 1) {
    const last = pages[pages.length - 1];
    if (Array.isArray(last) && last.length > 0) break;
    pages.pop();
  }
}

if (typeof module === 'object' && module.exports) {
  module.exports = {
    GRID_COLS, GRID_ROWS, GRID_CELLS, FOLDER_PAGE_MAX, MAX_FOLDER_PAGES, MAX_PAGES,
    getWidgetCellCount, getWidgetDims, getPageCellCount, getNudgeTarget, cascadeFolderOverflow,
  };
}

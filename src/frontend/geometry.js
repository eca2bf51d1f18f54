// Home-screen geometry: limits, cell counts, the widget nudge rule and the overflow cascades.
// No DOM; node imports it for the tests.

export const GRID_COLS = 4;
export const GRID_ROWS = 6;
export const GRID_CELLS = GRID_COLS * GRID_ROWS;
export const FOLDER_PAGE_MAX = 9;
export const MAX_FOLDER_PAGES = 15;
export const MAX_PAGES = 15;
export const DOCK_MAX = 4;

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

export function getWidgetCellCount(item) {
  const size = widgetSize(item);
  return size ? size.cells : 1;
}

export function getWidgetDims(item) {
  const size = widgetSize(item);
  if (!size) return null;
  return { cols: size.cols, rows: size.rows, label: size.cols + '\u00D7' + size.rows };
}

export function getPageCellCount(page) {
  if (!Array.isArray(page)) return 0;
  return page.reduce((sum, item) => sum + getWidgetCellCount(item), 0);
}

function cellsOf(list, from, to) {
  let sum = 0;
  for (let i = from; i < to; i++) sum += getWidgetCellCount(list[i]);
  return sum;
}

// How many cells the widget at list[itemIdx] can move towards `direction`; 0 when it cannot.
export function getNudgeTarget(list, itemIdx, direction) {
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
export function cascadeFolderOverflow(folder) {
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

// Pushes the surplus of every page beyond GRID_CELLS onto the front of the next page, adding
// pages at the end as needed.
export function cascadeOverflow(raw) {
  for (let p = 1; p < raw.length; p++) {
    while (getPageCellCount(raw[p]) > GRID_CELLS && raw[p].length > 0) {
      if (p === raw.length - 1) raw.push([]);
      raw[p + 1].unshift(raw[p].pop());
    }
  }
}

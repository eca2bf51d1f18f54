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

// Where a widget whose first cell is `start` breaks the grid: 'column' when it does not start on
// a column where its width fits (a 4-wide widget on column 0, a 2-wide one on column 0 or 2),
// 'rows' when it reaches past the page's last row; null when it fits or is no widget.
function widgetPlacementProblem(item, start) {
  const size = widgetSize(item);
  if (!size) return null;
  if ((start % GRID_COLS) % size.cols !== 0) return 'column';
  if (Math.floor(start / GRID_COLS) + size.rows > GRID_ROWS) return 'rows';
  return null;
}

// Each widget of a page list with its first cell and what is wrong with its place (or null).
export function widgetPlacements(list) {
  const placements = [];
  let cell = 0;
  list.forEach((item, index) => {
    if (widgetSize(item)) placements.push({ index, start: cell, problem: widgetPlacementProblem(item, cell) });
    cell += getWidgetCellCount(item);
  });
  return placements;
}

// Whether the grid can draw a page as it is: at most GRID_CELLS cells, every widget in place.
export function pageFits(list) {
  return getPageCellCount(list) <= GRID_CELLS && widgetPlacements(list).every((placement) => !placement.problem);
}

const isSingleCell = (item) => getWidgetCellCount(item) === 1;

// Puts every widget of a page list on a column where it fits by moving single-cell items around
// it: the run of single items right after it comes before it when that run is long enough,
// otherwise the single items just before it on its row go after it, and failing both the widget
// moves back to the nearest earlier place where it fits (every widget covers a multiple of 4
// cells, so the items it passes keep their columns). Changes nothing on a page whose widgets all
// stand on their columns.
export function settleWidgets(list) {
  let cell = 0;
  for (let i = 0; i < list.length; i++) {
    const size = widgetSize(list[i]);
    if (size) {
      const off = (cell % GRID_COLS) % size.cols;
      if (off !== 0) {
        const forward = size.cols - off;
        let run = 0;
        while (run < forward && i + 1 + run < list.length && isSingleCell(list[i + 1 + run])) run++;
        if (run === forward) {
          list.splice(i, 0, ...list.splice(i + 1, forward));
          i += forward;
          cell += forward;
        } else if (i >= off && list.slice(i - off, i).every(isSingleCell)) {
          const before = list.splice(i - off, off);
          list.splice(i - off + 1, 0, ...before);
          i -= off;
          cell -= off;
        } else {
          let at = i;
          let atCell = cell;
          while (at > 0 && (atCell % GRID_COLS) % size.cols !== 0) {
            at -= 1;
            atCell -= getWidgetCellCount(list[at]);
          }
          list.splice(at, 0, list.splice(i, 1)[0]);
          cell += size.cells;
          continue;
        }
      }
    }
    cell += getWidgetCellCount(list[i]);
  }
}

// Makes every page one the grid can draw: widgets settle onto their columns, and a page that
// still holds too much pushes its last items onto the front of the next page, adding pages at
// the end as needed.
export function cascadeOverflow(raw) {
  for (let p = 1; p < raw.length; p++) {
    settleWidgets(raw[p]);
    while (raw[p].length > 0 && !pageFits(raw[p])) {
      if (p === raw.length - 1) raw.push([]);
      raw[p + 1].unshift(raw[p].pop());
    }
  }
}

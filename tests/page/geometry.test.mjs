// The home-screen geometry of geometry.js, imported as the page imports it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import * as logic from '../../src/frontend/geometry.js';

const { getWidgetCellCount, getWidgetDims, getPageCellCount, getNudgeTarget, cascadeFolderOverflow } = logic;

const app = (name) => ({ displayName: name, bundleIdentifier: 'com.example.' + name });
const apps = (count, prefix = 'a') => Array.from({ length: count }, (_, i) => app(prefix + i));
const widget = (gridSize) => ({ gridSize, containerBundleIdentifier: 'com.example.weather' });

test('exports the limits under their names', () => {
  assert.deepEqual(
    [logic.GRID_COLS, logic.GRID_ROWS, logic.GRID_CELLS, logic.FOLDER_PAGE_MAX, logic.MAX_FOLDER_PAGES, logic.MAX_PAGES],
    [4, 6, 24, 9, 15, 15]);
});

test('cell counts and dimensions by item kind', () => {
  const cases = [
    [app('x'), 1, null],
    [{ listType: 'folder', displayName: 'F', iconLists: [] }, 1, null],
    ['a text entry', 1, null],
    [null, 1, null],
    [widget('small'), 4, { cols: 2, rows: 2, label: '2×2' }],
    [widget('medium'), 8, { cols: 4, rows: 2, label: '4×2' }],
    [widget('large'), 16, { cols: 4, rows: 4, label: '4×4' }],
    [widget('extraLarge'), 16, { cols: 4, rows: 4, label: '4×4' }],
    [widget('gigantic'), 1, null],
    [widget('constructor'), 1, null],
  ];
  for (const [item, cells, dims] of cases) {
    assert.equal(getWidgetCellCount(item), cells, JSON.stringify(item));
    assert.deepEqual(getWidgetDims(item), dims, JSON.stringify(item));
  }
  assert.equal(getWidgetDims(undefined), null);
});

test('a page of one large widget and eight apps is full', () => {
  assert.equal(getPageCellCount([widget('large'), ...apps(8)]), 24);
  assert.equal(getPageCellCount([]), 0);
});

// A page holding a widget of `size` at cell `at`, apps before it and `after` apps behind it.
function pageWithWidgetAt(at, after, size = 'small') {
  return { list: [...apps(at), widget(size), ...apps(after, 'b')], idx: at };
}

test('nudge distances of a small widget', () => {
  //  at, after, up, down, left, right
  const cases = [
    [0, 12, 0, 8, 0, 2],
    [2, 10, 0, 8, 2, 0],
    [8, 4, 8, 0, 0, 2],
    [5, 10, 3, 5, 2, 2],
    [1, 12, 1, 1, 0, 2],
    [3, 12, 3, 5, 2, 0],
    [16, 8, 8, 0, 0, 2],
  ];
  for (const [at, after, up, down, left, right] of cases) {
    const { list, idx } = pageWithWidgetAt(at, after);
    const got = ['up', 'down', 'left', 'right'].map((d) => getNudgeTarget(list, idx, d));
    assert.deepEqual(got, [up, down, left, right], `small widget at cell ${at} with ${after} after`);
  }
});

test('a full-width widget moves only up and down, in steps of two rows', () => {
  for (const size of ['medium', 'large', 'extraLarge']) {
    const top = pageWithWidgetAt(0, 8, size);
    assert.equal(getNudgeTarget(top.list, top.idx, 'down'), 8, size);
    assert.equal(getNudgeTarget(top.list, top.idx, 'right'), 0, size);
    assert.equal(getNudgeTarget(top.list, top.idx, 'left'), 0, size);
    const middle = pageWithWidgetAt(8, 8, size);
    assert.equal(getNudgeTarget(middle.list, middle.idx, 'up'), 8, size);
  }
});

test('a widget at cell 16 never goes further down', () => {
  const { list, idx } = pageWithWidgetAt(16, 20);
  assert.equal(getNudgeTarget(list, idx, 'down'), 0);
});

test('an unknown direction answers 0', () => {
  const { list, idx } = pageWithWidgetAt(0, 12);
  assert.equal(getNudgeTarget(list, idx, 'sideways'), 0);
});

const folder = (...pages) => ({ listType: 'folder', displayName: 'F', iconLists: pages });
const names = (f) => f.iconLists.map((page) => page.map((a) => a.displayName));

test('folder overflow moves the surplus to the head of the next page', () => {
  const f = folder(apps(10, 'p'), apps(2, 'q'));
  cascadeFolderOverflow(f);
  assert.deepEqual(names(f), [
    ['p0', 'p1', 'p2', 'p3', 'p4', 'p5', 'p6', 'p7', 'p8'],
    ['p9', 'q0', 'q1'],
  ]);
});

test('folder overflow ripples to a new last page and drops trailing empty pages', () => {
  const f = folder(apps(11, 'p'), apps(9, 'q'), []);
  cascadeFolderOverflow(f);
  assert.deepEqual(f.iconLists.map((page) => page.length), [9, 9, 2]);
  assert.deepEqual(names(f)[1].slice(0, 2), ['p9', 'p10']);
  assert.deepEqual(names(f)[2], ['q7', 'q8']);

  const trailing = folder(apps(3), [], []);
  cascadeFolderOverflow(trailing);
  assert.equal(trailing.iconLists.length, 1);

  const middleEmpty = folder(apps(3), [], apps(1, 'z'));
  cascadeFolderOverflow(middleEmpty);
  assert.deepEqual(middleEmpty.iconLists.map((page) => page.length), [3, 0, 1]);
});

test('a folder never gains a sixteenth page', () => {
  const full = folder(...Array.from({ length: 15 }, (_, i) => apps(9, 'p' + i + '-')));
  full.iconLists[14].push(app('extra'));
  cascadeFolderOverflow(full);
  assert.equal(full.iconLists.length, 15);
  assert.equal(full.iconLists[14].length, 10);
});

test('a folder without pages or with an empty single page is left alone', () => {
  const none = { listType: 'folder', displayName: 'F' };
  cascadeFolderOverflow(none);
  assert.equal(none.iconLists, undefined);
  const single = folder([]);
  cascadeFolderOverflow(single);
  assert.deepEqual(single.iconLists, [[]]);
});

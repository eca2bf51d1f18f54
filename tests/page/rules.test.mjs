// The phone's own rules: where widgets may stand, what the Dock and folders may hold, what is
// sent, and the edits that keep to them (each fault below once let a layout through that the
// phone refuses or the grid cannot draw).
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { MASS_EDITS, sanitizeLayoutForPush } from '../../src/frontend/bulk.js';
import { planItemDrop } from '../../src/frontend/drop-plan.js';
import * as edits from '../../src/frontend/edits.js';
import { applyBreaches, limitBreaches } from '../../src/frontend/invariants.js';
import { app, apps, folder, shape, storeWith, widget } from './model/fixtures.mjs';

const page = (pageIdx, itemIdx) => ({ zone: 'page', pageIdx, itemIdx });
const dock = (itemIdx) => ({ zone: 'dock', pageIdx: -1, itemIdx });
const CELLS = { small: 4, medium: 8, large: 16, extraLarge: 16 };

// The first cell of every widget on every page, and whether it stands where the grid can draw it.
function misplacedWidgets(raw) {
  const found = [];
  raw.slice(1).forEach((list, p) => {
    let cell = 0;
    for (const item of list) {
      const size = item && CELLS[item.gridSize];
      if (size) {
        const cols = item.gridSize === 'small' ? 2 : 4;
        const rows = size / cols;
        if ((cell % 4) % cols !== 0 || Math.floor(cell / 4) + rows > 6) found.push(`page ${p + 1} cell ${cell}`);
      }
      cell += size || 1;
    }
  });
  return found;
}

test('the invariants over a table of placements', () => {
  const cases = [
    { name: 'apps, a small widget on column 2 and a medium one on column 0', raw: [[], [app('a'), app('b'), widget('small'), app('c'), app('d'), widget('medium', 'm')]], want: [] },
    { name: 'a medium widget starting at cell 13', raw: [[], [...apps('a', 13), widget('medium')]], want: ['Page 1: widget 14 at cell 13 off its column'] },
    { name: 'a small widget on column 1', raw: [[], [app('a'), widget('small')]], want: ['Page 1: widget 2 at cell 1 off its column'] },
    { name: 'a small widget on the last row', raw: [[], [...apps('a', 20), widget('small')]], want: ['Page 1: widget 21 at cell 20 past row 6'] },
    { name: 'a large widget on row 2', raw: [[], [...apps('a', 8), widget('large')]], want: [] },
    { name: 'a widget in the Dock', raw: [[widget('small')], []], want: ['Dock holds a widget'] },
    { name: 'five in the Dock', raw: [apps('d', 5), []], want: ['Dock holds 5 items'] },
    { name: 'a folder without an app', raw: [[], [folder('Empty', [])]], want: ['Folder "Empty" on Page 1 holds no app'] },
    { name: 'a widget inside a folder', raw: [[], [folder('F', [app('a'), widget('small')])]], want: ['Widget inside folder "F" on Page 1'] },
    { name: 'sixteen pages', raw: [[], ...Array.from({ length: 16 }, (_, p) => [app('p' + p)])], want: ['Layout has 16 pages'] },
  ];
  for (const { name, raw, want } of cases) assert.deepEqual(limitBreaches(raw), want, name);
});

test('what is sent is checked by keys, not by the items\' JSON text, and holds nothing empty', () => {
  const base = [[app('d')], [{ ...app('a'), iconModDate: 1 }, folder('F', [app('f')])]];
  const renamedOnPhone = [[app('d')], [{ ...app('a'), iconModDate: 2 }, folder('F', [app('f')])]];
  assert.deepEqual(applyBreaches(base, renamedOnPhone), []);
  assert.deepEqual(applyBreaches(base, [[app('d')], [folder('F', [app('f')], [])]]), [
    'Lost 1 of app:com.example.a', 'Folder "F" page 2 is empty']);
  assert.deepEqual(applyBreaches(base, [[app('d'), app('d')], [{ ...app('a') }, folder('F', [app('f')])], []]), [
    'Copied app:com.example.d', 'Page 2 is empty']);
});

test('fault: a Dock app dropped on the centre of a page widget no longer writes the widget into the Dock', () => {
  const { store } = storeWith([[app('d')], [widget('medium'), ...apps('a', 4)]]);
  assert.equal(store.edit((raw) => edits.swapItems(raw, dock(0), page(0, 0))), false);
  assert.deepEqual(shape(store.raw)[0], ['d']);
  assert.equal(store.notice, "Widgets can't go in the Dock");
});

test('fault: a move before a medium widget leaves it on its column, with no hole and no 7th row', () => {
  const { store } = storeWith([[], [...apps('a', 12), widget('medium'), ...apps('c', 4)], [app('b')]]);
  assert.equal(store.edit((raw) => edits.moveItem(raw, page(1, 0), page(0, 0))), true);
  assert.deepEqual(misplacedWidgets(store.raw), []);
  assert.deepEqual(limitBreaches(store.raw), []);
  assert.equal(store.raw.slice(1).flat().length, 18);
});

test('fault: an empty folder page added in the folder window is not sent', () => {
  const { store } = storeWith([[], [folder('F', apps('f', 3)), app('a')]]);
  assert.equal(store.edit((raw) => edits.addFolderPage(raw, { pageIdx: 0, itemIdx: 0 })), true);
  const sent = sanitizeLayoutForPush(store.raw);
  assert.deepEqual(sent[1][0].iconLists.map((p) => p.length), [3]);
  assert.deepEqual(applyBreaches(store.base, sent), []);
});

test('fault: "Clean Page 1" with pages 2 and 3 full carries the overflow onto a new page', () => {
  const { store } = storeWith([[], apps('a', 10), apps('b', 24), apps('c', 24)]);
  assert.equal(store.edit(MASS_EDITS['clean-1']), true);
  assert.deepEqual(store.raw.map((list) => list.length), [0, 1, 24, 24, 9]);
  assert.equal(store.notice, null);
});

test('fault: a mass edit with no room left on the home screen says so', () => {
  const full = [[], apps('x', 2), ...Array.from({ length: 14 }, (_, p) => apps('p' + p + '-', 24))];
  const { store } = storeWith(full);
  assert.equal(store.edit(MASS_EDITS['clean-1']), false);
  assert.equal(store.notice, 'No room left on the home screen: nothing was cleaned');
  assert.equal(store.undoDepth, 0);
});

test('the drop planner: a Dock app let go on the centre of a page widget goes before it, never swapping', () => {
  const raw = [[app('d')], [...apps('a', 2), widget('small'), app('b')]];
  const plan = planItemDrop(raw, dock(0), page(0, 2), 'center');
  assert.equal(plan.indicator, 'drop-left');
  const { store } = storeWith(raw);
  assert.equal(store.edit(plan.edit), true);
  assert.deepEqual(shape(store.raw), [[], ['a0', 'a1', 'd', 'b', '[small]']]);
  assert.deepEqual(limitBreaches(store.raw), []);
});

test('moves by destination keep the rules and say why they refuse', () => {
  const home = [[app('d')], [widget('small'), app('a'), folder('F', [app('f'), app('g')])]];
  const cases = [
    { name: 'an app to the Dock', edit: (raw) => edits.moveToDock(raw, page(0, 1)), want: [['d', 'a'], ['[small]', { F: [['f', 'g']] }]] },
    { name: 'a widget to the Dock', edit: (raw) => edits.moveToDock(raw, page(0, 0)), notice: "Widgets can't go in the Dock" },
    { name: 'an app to a new page', edit: (raw) => edits.moveToPage(raw, page(0, 1), 1), want: [['d'], ['[small]', { F: [['f', 'g']] }], ['a']] },
    { name: 'an app out of its folder', edit: (raw) => edits.takeOutOfFolder(raw, { zone: 'folder', pageIdx: 0, itemIdx: 2, folderPageIdx: 0, folderAppIdx: 1 }),
      want: [['d'], ['[small]', 'a', { F: [['f']] }, 'g']] },
  ];
  for (const { name, edit, want, notice = null } of cases) {
    const { store } = storeWith(home);
    assert.equal(store.edit(edit), want !== undefined, name);
    assert.deepEqual(shape(store.raw), want ?? shape(home), name);
    assert.equal(store.notice, notice, name);
  }
});

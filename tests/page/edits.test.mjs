// Every edit of edits.js through the store, as the page's handlers run them: what it makes, that
// one Undo takes it back, and what it refuses without leaving an undo step.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import * as edits from '../../src/frontend/edits.js';
import { MASS_EDITS } from '../../src/frontend/bulk.js';
import { app, apps, folder, shape, storeWith, widget } from './model/fixtures.mjs';

const page = (pageIdx, itemIdx) => ({ zone: 'page', pageIdx, itemIdx });
const dock = (itemIdx) => ({ zone: 'dock', pageIdx: -1, itemIdx });
const inFolder = (pageIdx, itemIdx, folderPageIdx, folderAppIdx) =>
  ({ zone: 'folder', pageIdx, itemIdx, folderPageIdx, folderAppIdx });
const place = (pageIdx, itemIdx) => ({ pageIdx, itemIdx });

const cases = [
  {
    name: 'moving within one list corrects the insertion index',
    raw: [[], apps('a', 5)],
    edit: (raw) => edits.moveItem(raw, page(0, 0), page(0, 3)),
    want: [[], ['a1', 'a2', 'a0', 'a3', 'a4']],
  },
  {
    name: 'the only app of a folder dragged beside a later item takes the folder\'s place in the count',
    raw: [[], [app('x'), folder('F', [app('in')]), app('y'), app('z')]],
    edit: (raw) => edits.moveItem(raw, inFolder(0, 1, 0, 0), page(0, 3)),
    want: [[], ['x', 'y', 'in', 'z']],
  },
  {
    name: 'an app dropped on an app of page 2 makes "New Folder" of both',
    raw: [[], apps('a', 2), [app('b0'), app('b1'), app('b2')]],
    edit: (raw) => edits.createFolder(raw, page(1, 0), page(1, 2)),
    want: [[], ['a0', 'a1'], ['b1', { 'New Folder': [['b2', 'b0']] }]],
  },
  {
    name: 'an app dropped into a folder joins its first page with room',
    raw: [[], [folder('F', apps('f', 9), apps('g', 2)), app('x')]],
    edit: (raw) => edits.moveIntoFolder(raw, page(0, 1), page(0, 0)),
    want: [[], [{ F: [['f0', 'f1', 'f2', 'f3', 'f4', 'f5', 'f6', 'f7', 'f8'], ['g0', 'g1', 'x']] }]],
  },
  {
    name: 'an app of one folder dropped onto another folder before it on the page',
    raw: [[], [folder('A', [app('a')]), folder('B', [app('b0'), app('b1')])]],
    edit: (raw) => edits.moveIntoFolder(raw, inFolder(0, 1, 0, 1), page(0, 0)),
    want: [[], [{ A: [['a', 'b1']] }, { B: [['b0']] }]],
  },
  {
    name: 'reordering inside the full dock still works',
    raw: [apps('d', 4), [app('p')]],
    edit: (raw) => edits.moveItem(raw, dock(3), dock(0)),
    want: [['d3', 'd0', 'd1', 'd2'], ['p']],
  },
  {
    name: 'a move onto a full last page cascades onto a new page',
    raw: [[app('d')], [app('b')], [widget('large'), ...apps('a', 8)]],
    edit: (raw) => edits.moveItem(raw, page(0, 0), page(1, 1)),
    want: [['d'], [], ['[large]', 'b', 'a0', 'a1', 'a2', 'a3', 'a4', 'a5', 'a6'], ['a7']],
  },
  {
    name: 'a small widget at cell 0 with 12 apps nudged down ends after 8 apps',
    raw: [[], [widget('small'), ...apps('a', 12)]],
    edit: (raw) => edits.nudgeWidget(raw, 0, 0, 'down'),
    want: [[], ['a0', 'a1', 'a2', 'a3', 'a4', 'a5', 'a6', 'a7', '[small]', 'a8', 'a9', 'a10', 'a11']],
  },
  {
    // The page that receives the widget pushes its overflow on, as a move does.
    name: 'swapping a large widget with an app of a full page cascades that page, the widget on its column',
    raw: [[], [widget('large'), ...apps('a', 8)], apps('b', 24)],
    edit: (raw) => edits.swapItems(raw, page(0, 0), page(1, 5)),
    want: [[], ['b5', ...apps('a', 8).map((a) => a.displayName)],
      ['b0', 'b1', 'b2', 'b3', 'b4', 'b6', 'b7', 'b8', '[large]'],
      Array.from({ length: 15 }, (_, i) => 'b' + (i + 9))],
  },
  {
    name: 'pages are added, swapped and deleted',
    raw: [[], [app('a')], [app('b')]],
    edits: [(raw) => edits.swapPages(raw, 0, 1), (raw) => edits.addPage(raw), (raw) => edits.deletePage(raw, 2)],
    want: [[], ['b'], ['a']],
  },
  {
    name: 'an app dropped into a page of the open folder, from elsewhere on the folder\'s page',
    raw: [[], [app('solo'), folder('F', [app('f0')], [])]],
    edit: (raw) => edits.dropIntoFolderPage(raw, place(0, 1), page(0, 0), 1),
    want: [[], [{ F: [['f0'], ['solo']] }]],
  },
  {
    name: 'a folder renamed, cut to 50 characters',
    raw: [[], [folder('Old', [app('a')])]],
    edit: (raw) => edits.renameFolder(raw, place(0, 0), 'x'.repeat(60)),
    want: [[], [{ ['x'.repeat(50)]: [['a']] }]],
  },
  {
    name: 'entries that are text or null keep their places around a move, a folder drop and a nudge',
    raw: [['text', null, app('d')], ['t', null, app('a'), { listType: 'folder', displayName: 'Bare' }, app('b')]],
    edits: [(raw) => edits.moveItem(raw, page(0, 2), dock(0)), (raw) => edits.moveIntoFolder(raw, page(0, 3), page(0, 2))],
    want: [['a', 'text', null, 'd'], ['t', null, { Bare: [['b']] }]],
  },
];

for (const { name, raw, edit, edits: steps = [edit], want } of cases) {
  test(name, () => {
    const { store, errors } = storeWith(raw);
    const before = JSON.stringify(store.raw);
    for (const step of steps) assert.equal(store.edit(step), true);
    assert.deepEqual(shape(store.raw), want);
    assert.equal(store.undoDepth, steps.length);
    for (let i = 0; i < steps.length; i++) store.undo();
    assert.equal(JSON.stringify(store.raw), before);
    assert.deepEqual(errors, []);
  });
}

const fullFolder = folder('Full', ...Array.from({ length: 15 }, (_, p) => apps('f' + p + '-', 9)));

const refusals = [
  { name: 'a fifth item into the full dock', raw: [apps('d', 4), [app('p')]], edit: (raw) => edits.moveItem(raw, page(0, 0), dock(1)) },
  { name: 'an app out of a folder into the full dock', raw: [apps('d', 4), [folder('F', [app('a'), app('b')])]],
    edit: (raw) => edits.moveItem(raw, inFolder(0, 0, 0, 0), dock(4)) },
  { name: 'a folder into a folder', raw: [[], [folder('A', [app('a')]), folder('B', [app('b')])]],
    edit: (raw) => edits.moveIntoFolder(raw, page(0, 0), page(0, 1)) },
  { name: 'an app into a folder of 15 full pages', raw: [[], [fullFolder, app('x')]],
    edit: (raw) => edits.moveIntoFolder(raw, page(0, 1), page(0, 0)) },
  { name: 'an app into a full page of a folder of 15 full pages', raw: [[], [fullFolder, app('x')]],
    edit: (raw) => edits.dropIntoFolderPage(raw, place(0, 0), page(0, 1), 14) },
  { name: 'deleting a page that holds an item', raw: [[], [app('a')]], edit: (raw) => edits.deletePage(raw, 0) },
  { name: 'a nudge beyond the grid', raw: [[], [widget('small'), ...apps('a', 3)]], edit: (raw) => edits.nudgeWidget(raw, 0, 0, 'down') },
  { name: 'a nudge of an app', raw: [[], apps('a', 9)], edit: (raw) => edits.nudgeWidget(raw, 0, 0, 'down') },
  { name: 'a sixteenth page', raw: [[], ...Array.from({ length: 15 }, (_, p) => [app('p' + p)])], edit: (raw) => edits.addPage(raw) },
  { name: 'a move that would push items onto a sixteenth page',
    raw: [[app('d')], ...Array.from({ length: 15 }, (_, p) => apps('p' + p + '-', 24))], edit: (raw) => edits.moveItem(raw, dock(0), page(0, 0)) },
  { name: 'a sixteenth folder page', raw: [[], [folder('F', ...Array.from({ length: 15 }, (_, p) => [app('f' + p)]))]],
    edit: (raw) => edits.addFolderPage(raw, place(0, 0)) },
  { name: 'a drop of an item on itself', raw: [[], apps('a', 3)], edit: (raw) => edits.moveItem(raw, page(0, 1), page(0, 1)) },
  { name: 'a rename to nothing', raw: [[], [folder('F', [app('a')])]], edit: (raw) => edits.renameFolder(raw, place(0, 0), '') },
  { name: 'a source that is not there', raw: [[], apps('a', 2)], edit: (raw) => edits.moveItem(raw, page(0, 5), page(0, 0)) },
  { name: 'a target list that is not there', raw: [[], apps('a', 2)], edit: (raw) => edits.moveItem(raw, page(0, 0), page(3, 0)) },
  { name: 'a folder entry that is not there', raw: [[], [folder('F', [app('a')])]],
    edit: (raw) => edits.moveItem(raw, inFolder(0, 0, 0, 4), page(0, 0)) },
  // An app dropped onto the tile of the folder it is the only app of: it is in that folder already.
  { name: 'the only app of a folder dropped onto its own folder', raw: [[], [app('x'), folder('F', [app('in')]), app('y')]],
    edit: (raw) => edits.moveIntoFolder(raw, inFolder(0, 1, 0, 0), page(0, 1)) },
  { name: 'the only app of the last folder of a page dropped onto its own folder', raw: [[], [app('x'), folder('F', [app('in')])]],
    edit: (raw) => edits.moveIntoFolder(raw, inFolder(0, 1, 0, 0), page(0, 1)) },
  // An entry of a folder never trades places with whole items, even when it is not an app.
  { name: 'a folder entry that is not an app swapped with a folder tile',
    raw: [[], [folder('A', [widget('small'), app('a')]), folder('B', [app('b')])]],
    edit: (raw) => edits.swapItems(raw, inFolder(0, 0, 0, 0), page(0, 1)) },
  { name: 'a swap that would push a page onto a sixteenth page',
    raw: [[], [widget('large'), ...apps('a', 8)], ...Array.from({ length: 14 }, (_, p) => apps('p' + p + '-', 24))],
    edit: (raw) => edits.swapItems(raw, page(0, 0), page(14, 0)) },
];

test('impossible edits change nothing and keep no undo step', async (t) => {
  for (const { name, raw, edit } of refusals) {
    await t.test(name, () => {
      const { store, errors } = storeWith(raw);
      const before = JSON.stringify(store.raw);
      let changes = 0;
      store.addEventListener('change', () => changes++);
      assert.equal(store.edit(edit), false);
      assert.equal(JSON.stringify(store.raw), before);
      assert.equal(store.undoDepth, 0);
      assert.equal(changes, store.notice === null ? 0 : 1);
      assert.deepEqual(errors, []);
    });
  }
});

test('every mass edit keeps text and null entries and is one undo step', () => {
  const raw = [[app('d')], ['text', app('b'), null, widget('small'), folder('F', [app('c'), 'in folder'])], [app('a'), 7]];
  for (const [action, edit] of Object.entries(MASS_EDITS)) {
    const { store, errors } = storeWith(raw);
    assert.equal(store.edit(edit), true, action);
    const entries = JSON.stringify(store.raw);
    for (const kept of ['"text"', 'null', '7', '"in folder"']) assert.ok(entries.includes(kept), `${action} kept ${kept}`);
    store.undo();
    assert.deepEqual(store.raw, raw, action);
    assert.deepEqual(errors, [], action);
  }
});

test('a drop on an empty cell past the last item puts the item at the end of that page', () => {
  const { store } = storeWith([[], apps('a', 3), apps('b', 2)]);
  assert.equal(store.edit((raw) => edits.moveItem(raw, page(0, 0), page(1, 9))), true);
  assert.deepEqual(shape(store.raw), [[], ['a1', 'a2'], ['b0', 'b1', 'a0']]);
});

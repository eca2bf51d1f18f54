// The store: an edit commits only when it applied and kept every item and limit; exceptions
// inside an edit change nothing and are logged; one change event names the lists that changed.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import * as edits from '../../src/frontend/edits.js';
import { app, apps, folder, storeWith, widget } from './model/fixtures.mjs';

const HOME = [[app('d')], [app('a'), folder('F', [app('f')]), app('b')], [app('c')]];

function changes(store) {
  const seen = [];
  store.addEventListener('change', (event) => seen.push(event.detail.lists));
  return seen;
}

test('an edit that does not apply, throws, or breaks an invariant changes nothing', async (t) => {
  const faulty = [
    { name: 'answers false after changing its copy', edit: (raw) => { raw[1].pop(); return false; }, logged: [] },
    { name: 'answers something other than true', edit: (raw) => { raw.push([]); return 1; }, logged: [] },
    { name: 'throws halfway', edit: (raw) => { raw[1].splice(0, 1); throw new TypeError('boom'); }, logged: ['edit: boom'] },
    { name: 'loses an item', edit: (raw) => { raw[1].splice(0, 1); return true; }, logged: ['edit: Lost 1 of'] },
    { name: 'copies an item', edit: (raw) => { raw[2].push(raw[1][0]); return true; }, logged: ['edit: Copied'] },
    { name: 'nests an app in an app', edit: (raw) => { raw[1][0].iconLists = [[raw[1].pop()]]; return true; },
      logged: ['edit: Lost 1 of'] },
    { name: 'moves a folder into a folder', edit: (raw) => { raw[1][1].iconLists[0].push(...raw[1].splice(1, 1)); return true; },
      logged: ['edit: Lost 1 of'] },
    { name: 'fills the dock past four', edit: (raw) => { raw[0].push(...raw[1].splice(0, 3), ...raw[2].splice(0, 1)); return true; },
      logged: [] },
  ];
  for (const { name, edit, logged } of faulty) {
    await t.test(name, () => {
      const { store, errors } = storeWith(HOME);
      const seen = changes(store);
      assert.equal(store.edit(edit), false);
      assert.deepEqual(store.raw, HOME);
      assert.equal(store.undoDepth, 0);
      // A refusal that is not a plain "nothing to do" is told once, as the store's notice.
      const told = logged.length > 0 || name === 'fills the dock past four';
      assert.deepEqual(seen, told ? [[]] : []);
      assert.equal(store.notice !== null, told);
      assert.deepEqual(errors.map((e) => e.operation + ': ' + e.message).map((text, i) => text.slice(0, logged[i]?.length)), logged);
    });
  }
});

test('a limit the loaded layout already breaks does not stop edits elsewhere', () => {
  const { store } = storeWith([apps('d', 5), apps('a', 26), [app('x')]]);
  assert.equal(store.edit((raw) => edits.addPage(raw)), true);
  assert.equal(store.edit((raw) => edits.moveItem(raw, { zone: 'page', pageIdx: 1, itemIdx: 0 }, { zone: 'page', pageIdx: 2, itemIdx: 0 })), true);
  assert.equal(store.edit((raw) => edits.moveItem(raw, { zone: 'page', pageIdx: 2, itemIdx: 0 }, { zone: 'dock', pageIdx: -1, itemIdx: 0 })), false);
});

test('the change event names the lists an edit changed, and null when the pages were added or removed', () => {
  const { store } = storeWith(HOME);
  const seen = changes(store);
  store.edit((raw) => edits.moveItem(raw, { zone: 'page', pageIdx: 0, itemIdx: 0 }, { zone: 'page', pageIdx: 0, itemIdx: 3 }));
  store.edit((raw) => edits.moveItem(raw, { zone: 'page', pageIdx: 1, itemIdx: 0 }, { zone: 'dock', pageIdx: -1, itemIdx: 1 }));
  store.edit((raw) => edits.addPage(raw));
  store.undo();
  store.undo();
  assert.deepEqual(seen, [[1], [0, 2], null, null, [0, 2]]);
});

test('undo and redo give back each layout byte for byte; a new edit empties redo', () => {
  const { store } = storeWith(HOME);
  const layouts = [JSON.stringify(store.raw)];
  store.edit((raw) => edits.createFolder(raw, { zone: 'page', pageIdx: 0, itemIdx: 0 }, { zone: 'page', pageIdx: 0, itemIdx: 2 }));
  layouts.push(JSON.stringify(store.raw));
  store.edit((raw) => edits.renameFolder(raw, { pageIdx: 0, itemIdx: 0 }, 'Renamed'));
  layouts.push(JSON.stringify(store.raw));
  assert.equal(store.undo(), true);
  assert.equal(JSON.stringify(store.raw), layouts[1]);
  assert.equal(store.undo(), true);
  assert.equal(JSON.stringify(store.raw), layouts[0]);
  assert.equal(store.undo(), false);
  assert.equal(store.redo(), true);
  assert.equal(store.redo(), true);
  assert.equal(JSON.stringify(store.raw), layouts[2]);
  store.undo();
  store.edit((raw) => edits.addPage(raw));
  assert.deepEqual([store.canRedo, store.redoDepth], [false, 0]);
});

test('while locked nothing edits, undoes or redoes; replacing starts afresh with a new base', () => {
  const { store } = storeWith(HOME);
  store.edit((raw) => edits.addPage(raw));
  store.setLocked(true);
  assert.deepEqual([store.edit((raw) => edits.addPage(raw)), store.undo(), store.canUndo], [false, false, false]);
  store.setLocked(false);
  assert.equal(store.canUndo, true);
  const next = { raw: [[], [widget('small')]], extra: 1 };
  store.replace(next, { icons: { x: 'y' }, source: 'backup', backupFilename: 'b.json' });
  assert.deepEqual([store.undoDepth, store.source, store.backupFilename, store.base], [0, 'backup', 'b.json', next.raw]);
  assert.notEqual(store.base, next.raw);
});

test('the counterpart of a folder after an edit is the same folder in the new layout', () => {
  const { store } = storeWith(HOME);
  const before = store.raw[1][1];
  store.edit((raw) => edits.moveItem(raw, { zone: 'page', pageIdx: 0, itemIdx: 0 }, { zone: 'page', pageIdx: 1, itemIdx: 0 }));
  assert.equal(store.counterpart(before), store.raw[1][0]);
  store.undo();
  assert.equal(store.counterpart(before), undefined);
});

test('a merge is one undo step that takes the base back with the edits; a write without a read-back moves the base', () => {
  const { store } = storeWith([[app('d')], [app('a'), app('b')]]);
  assert.equal(store.edit((raw) => edits.moveItem(raw, { zone: 'page', pageIdx: 0, itemIdx: 0 }, { zone: 'page', pageIdx: 0, itemIdx: 2 })), true);
  const edited = structuredClone(store.raw);
  const phone = { raw: [[app('d')], [app('a'), app('b'), app('n')]], version: 'v2' };
  const merged = [[app('d')], [app('b'), app('a'), app('n')]];
  store.adoptMerge(phone, merged);
  assert.deepEqual([store.raw, store.base, store.layout.version, store.undoDepth], [merged, phone.raw, 'v2', 2]);

  store.undo();
  assert.deepEqual([store.raw, store.base, store.layout.version], [edited, [[app('d')], [app('a'), app('b')]], undefined]);
  store.redo();
  assert.deepEqual([store.raw, store.base, store.layout.version], [merged, phone.raw, 'v2']);

  store.markWritten(merged, 'v3');
  assert.deepEqual([store.base, store.layout.version, store.unconfirmed, store.undoDepth], [merged, 'v3', true, 2]);
  store.replace(store.layout);
  assert.equal(store.unconfirmed, false);
});

// Keyboard moves and the menu of moves, in node: where each key takes a tile, what is refused
// and why, that a dropped move commits as the one edit a pointer drop makes, and the names a
// screen reader hears.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { moveByKey, moveEdit, startMove } from '../../src/frontend/key-moves.js';
import { menuMoves } from '../../src/frontend/move-menu.js';
import { describePlace, tileName } from '../../src/frontend/tile-names.js';
import { app, apps, folder, shape, storeWith, widget } from './model/fixtures.mjs';

// Presses `keys` in turn from a pick-up at `source`; answers the last preview's shape and place,
// and the refusals met on the way.
function press(raw, source, keys) {
  let move = startMove(raw, source);
  let shown = { raw, place: source };
  const refusals = [];
  for (const key of keys) {
    const result = moveByKey(raw, move, key);
    if (result.refusal) {
      refusals.push(result.refusal);
      continue;
    }
    move = result.move;
    shown = result.preview;
  }
  return { move, shape: shape(shown.raw), place: shown.place, refusals };
}

const page = (pageIdx, itemIdx) => ({ zone: 'page', pageIdx, itemIdx });

test('arrow keys and Page Down/Up carry a tile cell by cell and page by page', () => {
  const raw = [[app('d')], apps('a', 9), apps('b', 3)];
  const cases = [
    { keys: ['ArrowRight'], list: 1, expect: ['a0', 'a2', 'a1', 'a3', 'a4', 'a5', 'a6', 'a7', 'a8'] },
    { keys: ['ArrowLeft'], list: 1, expect: ['a1', 'a0', 'a2', 'a3', 'a4', 'a5', 'a6', 'a7', 'a8'] },
    { keys: ['ArrowDown'], list: 1, expect: ['a0', 'a2', 'a3', 'a4', 'a5', 'a1', 'a6', 'a7', 'a8'] },
    { keys: ['ArrowDown', 'ArrowUp'], list: 1, expect: ['a0', 'a1', 'a2', 'a3', 'a4', 'a5', 'a6', 'a7', 'a8'] },
    // Onto an app's cell inserts before it: never a folder.
    { keys: ['PageDown'], list: 2, expect: ['b0', 'a1', 'b1', 'b2'] },
    { keys: ['PageDown', 'ArrowRight', 'ArrowRight'], list: 2, expect: ['b0', 'b1', 'b2', 'a1'] },
    { keys: ['PageDown', 'PageDown'], list: 3, expect: ['a1'] },
    // The new page puts it at its first cell, and the same cell on the way back.
    { keys: ['PageDown', 'PageDown', 'PageUp', 'PageUp'], list: 1, expect: ['a1', 'a0', 'a2', 'a3', 'a4', 'a5', 'a6', 'a7', 'a8'] },
    { keys: ['PageDown', 'PageUp'], list: 1, expect: ['a0', 'a1', 'a2', 'a3', 'a4', 'a5', 'a6', 'a7', 'a8'] },
  ];
  for (const { keys, list, expect } of cases) {
    const result = press(raw, page(0, 1), keys);
    assert.deepEqual(result.shape[list], expect, keys.join(' '));
    assert.deepEqual(result.refusals, [], keys.join(' '));
    const { store } = storeWith(raw);
    const moved = store.edit(moveEdit(result.move));
    assert.deepEqual(shape(store.raw), result.shape, 'the drop commits what was shown: ' + keys.join(' '));
    assert.equal(store.undoDepth, moved ? 1 : 0);
  }
});

test('keys that would break a limit or leave the grid are refused with the reason', () => {
  const fifteen = [[], apps('p', 3), ...Array.from({ length: 14 }, (_, p) => [app('q' + p)])];
  const cases = [
    { raw: [[], apps('a', 3)], source: page(0, 0), keys: ['ArrowLeft'], refusal: 'Already at the start of the page.' },
    { raw: [[], apps('a', 3)], source: page(0, 2), keys: ['ArrowRight'], refusal: 'Already at the end of the page.' },
    { raw: [[], apps('a', 3)], source: page(0, 1), keys: ['ArrowUp'], refusal: 'Already in the top row.' },
    { raw: [[], apps('a', 6)], source: page(0, 4), keys: ['ArrowDown'], refusal: 'No row below on this page.' },
    { raw: [[], apps('a', 3)], source: page(0, 1), keys: ['PageUp'], refusal: 'Already on the first page.' },
    { raw: [[], [app('x')], apps('a', 24)], source: page(0, 0), keys: ['PageDown'], refusal: 'Page 2 is full.' },
    { raw: fifteen, source: page(14, 0), keys: ['PageDown'], refusal: 'There can be no more than 15 pages.' },
    { raw: [[], apps('a', 2)], source: page(0, 0), keys: ['PageDown', 'PageDown'], refusal: 'Already on a new page at the end.' },
    { raw: [apps('d', 3), []], source: { zone: 'dock', pageIdx: -1, itemIdx: 1 }, keys: ['ArrowDown'],
      refusal: 'The Dock has one row. The menu of moves (Shift+F10) takes it to a page.' },
    { raw: [[], [widget('medium'), ...apps('a', 4)]], source: page(0, 0), keys: ['ArrowRight'], refusal: 'Already at the end of the page.' },
  ];
  for (const { raw, source, keys, refusal } of cases) {
    const result = press(raw, source, keys);
    assert.equal(result.refusals.at(-1), refusal, keys.join(' '));
  }
});

test('a widget moves by the nudge rule; an app steps over a widget whole and the widget keeps to its columns', () => {
  const raw = [[], [widget('small'), ...apps('a', 12)]];
  const down = press(raw, page(0, 0), ['ArrowDown']);
  assert.deepEqual(down.shape[1].slice(0, 10), ['a0', 'a1', 'a2', 'a3', 'a4', 'a5', 'a6', 'a7', '[small]', 'a8']);
  assert.equal(describePlace(moveResultRaw(raw, down.move), down.place), 'Page 1, row 3, column 1');
  // A 2-wide widget starts on column 1 or 3 only: the next app comes before it too.
  const app0 = press(raw, page(0, 1), ['ArrowLeft']);
  assert.deepEqual(app0.shape[1].slice(0, 3), ['a0', 'a1', '[small]']);
  assert.equal(describePlace(moveResultRaw(raw, app0.move), app0.place), 'Page 1, row 1, column 1');
});

function moveResultRaw(raw, move) {
  const { store } = storeWith(raw);
  assert.equal(store.edit(moveEdit(move)), true);
  return store.raw;
}

test('inside a folder: 3 columns, folder pages, a new folder page, a full folder page refused', () => {
  const raw = [[], [folder('F', apps('f', 9), apps('g', 2))]];
  const entry = (folderPageIdx, folderAppIdx) => ({ zone: 'folder', pageIdx: 0, itemIdx: 0, folderPageIdx, folderAppIdx });
  const down = press(raw, entry(0, 1), ['ArrowDown']);
  assert.deepEqual(down.shape[1][0].F[0], ['f0', 'f2', 'f3', 'f4', 'f1', 'f5', 'f6', 'f7', 'f8']);
  const next = press(raw, entry(0, 4), ['PageDown']);
  assert.deepEqual(next.shape[1][0].F, [['f0', 'f1', 'f2', 'f3', 'f5', 'f6', 'f7', 'f8'], ['g0', 'g1', 'f4']]);
  const fresh = press(raw, entry(0, 0), ['PageDown', 'PageDown']);
  assert.deepEqual(fresh.shape[1][0].F.at(-1), ['f0']);
  assert.equal(moveResultRaw(raw, fresh.move)[1][0].iconLists.length, 3);
  const back = press(raw, entry(1, 0), ['PageUp']);
  assert.deepEqual(back.refusals, ['Folder page 1 is full.']);
});

test('the menu offers the moves that apply, and each commits through the store', () => {
  const raw = [[app('d0'), folder('Dock F', [app('x')])], [app('Maps'), app('Notes'), folder('Games', apps('g', 3)), widget('small')],
    apps('b', 24)];
  const labels = (source) => menuMoves(raw, source).map((entry) => entry.label);
  assert.deepEqual(labels(page(0, 0)), ['Move to the Dock', 'Move to Page 2', 'Move to a new page', 'Add to folder Dock F',
    'Add to folder Games', 'Make a folder with Notes', 'Make a folder with…', 'Move to the end of this page']);
  assert.deepEqual(labels(page(0, 2)).slice(0, 2), ['Open folder', 'Rename folder']);
  assert.ok(!labels(page(0, 3)).includes('Move to the Dock'), 'a widget never goes to the Dock');
  assert.deepEqual(labels({ zone: 'folder', pageIdx: 0, itemIdx: 2, folderPageIdx: 0, folderAppIdx: 1 }).slice(0, 5),
    ['Take out of the folder', 'Move to a new folder page', 'Move to the start of this folder page',
      'Move to the end of this folder page', 'Move to the Dock']);

  const run = (source, label) => {
    const { store } = storeWith(raw);
    const entry = menuMoves(store.raw, source).find((candidate) => candidate.label === label);
    return { changed: store.edit(entry.edit), shape: shape(store.raw), refusal: entry.refusal };
  };
  assert.deepEqual(run(page(0, 0), 'Make a folder with Notes').shape[1][0], { 'New Folder': [['Notes', 'Maps']] });
  assert.deepEqual(run(page(0, 0), 'Add to folder Games').shape[1][1], { Games: [['g0', 'g1', 'g2', 'Maps']] });
  const out = run({ zone: 'folder', pageIdx: 0, itemIdx: 2, folderPageIdx: 0, folderAppIdx: 1 }, 'Take out of the folder');
  assert.deepEqual(out.shape[1], ['Maps', 'Notes', { Games: [['g0', 'g2']] }, 'g1', '[small]']);
  const full = run(page(0, 0), 'Move to Page 2');
  assert.deepEqual([full.changed, full.refusal], [false, 'Page 2 is full.']);
  const dock = run(page(0, 0), 'Move to the Dock');
  assert.deepEqual(dock.shape[0], ['d0', { 'Dock F': [['x']] }, 'Maps']);
});

test('names say what a tile is', () => {
  const cases = [
    [app('Maps'), 'Maps'],
    [folder('Games', apps('g', 3), [app('h')]), 'Folder Games, 4 apps'],
    [folder('One', [app('x')]), 'Folder One, 1 app'],
    [widget('medium'), 'weather, 4×2 widget'],
    [{ gridSize: 'small', elements: [{ containerBundleIdentifier: 'com.example.x' }, null] }, 'Smart Stack, x, 2×2 widget'],
    [{ gridSize: 'gigantic', widgetIdentifier: 'com.example.clock' }, 'clock widget'],
    [{ bundleIdentifier: 'com.example.nameless' }, 'App without a name'],
  ];
  for (const [item, name] of cases) assert.equal(tileName(item, new Map()), name);
});

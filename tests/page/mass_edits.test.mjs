// The Mass Edit menu: each edit on a small home screen, and one Undo taking it back whole.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { useRig } from './support/rig.mjs';
import { app, apps, editorRaw, folder, openEditor, scriptErrors, showLayout, undoDepth, widget } from './support/editor.mjs';

const rig = useRig();

const names = list => list.map(item => item.displayName ?? item.gridSize);
const W = widget('small');

const CASES = [
  {
    name: 'sort keeps a widget at its index, puts text entries last and drops emptied pages',
    action: 'sort-alpha',
    raw: [[app('Zed')], [app('Zulu'), app('Alpha'), W, app('delta'), 'text', folder('Crew', [app('X')])],
      [app('Beta')], [app('echo')]],
    pages: [['Alpha', 'Beta', 'small', 'Crew', 'delta', 'echo', 'Zulu', undefined]],
  },
  {
    name: 'sort closes up free places a widget had before it',
    action: 'sort-alpha',
    raw: [[], [app('Bravo')], [app('Delta'), app('Alpha'), app('Charlie'), W]],
    pages: [['Alpha', 'Bravo', 'Charlie', 'Delta'], ['small']],
  },
  {
    name: 'sort fills each page to 24 cells before the next',
    action: 'sort-alpha',
    raw: [[], [widget('large'), ...apps(10, 'b')], apps(3, 'a')],
    pages: [['large', 'a0', 'a1', 'a2', 'b0', 'b1', 'b2', 'b3', 'b4'], ['b5', 'b6', 'b7', 'b8', 'b9']],
  },
  {
    name: 'deleting folders unpacks them in place and repacks the pages',
    action: 'delete-folders',
    raw: [[folder('Dock folder', [app('Kept')])], [...apps(20, 'a'), folder('F', apps(9, 'f'), [app('f9')])], []],
    pages: [[...names(apps(20, 'a')), 'f0', 'f1', 'f2', 'f3'], ['f4', 'f5', 'f6', 'f7', 'f8', 'f9']],
  },
  {
    name: 'cleaning page 1 moves the rest behind page 2\'s items',
    action: 'clean-1',
    raw: [[], [app('A'), app('B'), app('C')], [app('D')]],
    pages: [['A'], ['D', 'B', 'C']],
  },
  {
    name: 'cleaning page 1 in front of a full page starts a new one',
    action: 'clean-1',
    raw: [[], [app('A'), app('B'), app('C')], apps(24, 'p')],
    pages: [['A'], names(apps(24, 'p')), ['B', 'C']],
  },
  {
    name: 'cleaning pages 1-2 keeps whatever comes first, a widget too',
    action: 'clean-2',
    raw: [[], [app('A'), app('B')], [W, app('C')], [app('D')]],
    pages: [['A'], ['small'], ['D', 'B', 'C']],
  },
  {
    name: 'cleaning pages 1-3 of two pages puts the rest on a new third page',
    action: 'clean-3',
    raw: [[], [app('A'), app('B')], [app('C'), app('D')]],
    pages: [['A'], ['C'], ['B', 'D']],
  },
];

test('each mass edit gives its layout and one Undo brings the old one back', async () => {
  const page = await openEditor(rig, [[], [app('Start')]]);
  for (const { name, action, raw, pages } of CASES) {
    await showLayout(page, raw);
    const before = await editorRaw(page);

    await page.click('#btn-mass-edit');
    await page.click(`#mass-edit-menu [data-action="${action}"]`);

    const after = await editorRaw(page);
    assert.deepEqual(after.slice(1).map(names), pages, name);
    assert.deepEqual(after[0], before[0], `${name}: dock unchanged`);
    assert.equal(await page.locator('#mass-edit-menu').isVisible(), false, name);
    assert.equal(await page.locator('#pages-row .phone-screen[data-zone]').count(), pages.length, name);

    await page.click('#btn-undo');
    assert.deepEqual(await editorRaw(page), before, `${name}: undo`);
    assert.equal(await page.locator('#btn-undo').isEnabled(), false, `${name}: one step`);
  }
  assert.deepEqual(scriptErrors(page), []);
});

test('the menu lists its five edits and closes on a click outside it', async () => {
  const page = await openEditor(rig, [[], [app('Start')]]);
  await page.click('#btn-mass-edit');
  const titles = await page.$$eval('#mass-edit-menu .menu-option .menu-title', nodes => nodes.map(n => n.textContent));
  assert.deepEqual(titles, ['Sort Alphabetically', 'Delete All Folders', 'Clean Page 1', 'Clean Pages 1-2', 'Clean Pages 1-3']);
  await page.click('#btn-mass-edit');
  assert.equal(await page.locator('#mass-edit-menu').isVisible(), false);
  await page.click('#btn-mass-edit');
  await page.click('#dock-label');
  assert.equal(await page.locator('#mass-edit-menu').isVisible(), false);
  assert.equal(await undoDepth(page), 0);
});

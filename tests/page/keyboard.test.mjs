// The home screen arranged with the keyboard alone, against the simulated phone: moves within a
// page and to the next page, into a folder by the menu of moves and out of it again, a cancel,
// what the live region says at each step, and the focus in and out of the folder window.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { useRig, screenshot } from './support/rig.mjs';
import { app, editorRaw, folder, inPage, openEditor, scriptErrors, undoDepth } from './support/editor.mjs';

const rig = useRig();

const HOME = [
  [app('Phone'), app('Safari')],
  [app('Maps'), app('Mail'), app('Notes'), folder('Work', [app('Slack'), app('Docs')])],
  [app('Music')],
];

const names = raw => raw.map(list => list.map(item =>
  item.listType === 'folder' ? { [item.displayName]: item.iconLists.map(p => p.map(a => a.displayName)) } : item.displayName));

// Presses Tab until the focus is on an element matching `selector`.
async function tabTo(page, selector) {
  for (let i = 0; i < 80; i++) {
    if (await page.evaluate(s => document.activeElement?.matches(s) ?? false, selector)) return;
    await page.keyboard.press('Tab');
  }
  assert.fail('Tab never reached ' + selector);
}

const announced = page => page.evaluate(() => document.getElementById('announcer').textContent.trim());
const focusedName = page => page.evaluate(() => document.activeElement?.getAttribute('aria-label') ?? document.activeElement?.id);

async function press(page, key, said) {
  await page.keyboard.press(key);
  if (said !== undefined) assert.equal(await announced(page), said, key);
}

// Arrow Down through the open menu to the entry `label` and takes it.
async function chooseFromMenu(page, label) {
  await page.locator('#move-menu').waitFor({ state: 'visible' });
  for (let i = 0; i < 40; i++) {
    if (await page.evaluate(() => document.activeElement.textContent) === label) {
      await page.keyboard.press('Enter');
      return;
    }
    await page.keyboard.press('ArrowDown');
  }
  assert.fail('no menu entry ' + label);
}

async function applyByKeyboard(page) {
  await tabTo(page, '#btn-apply');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.getElementById('btn-apply').textContent === 'Apply to iPhone' &&
    !document.getElementById('btn-apply').disabled);
  return names(await rig.host.applied());
}

const PAGE1_FIRST = '#pages-row .grid-item[data-page-idx="0"][data-item-idx="0"]';

test('a move within a page and one to the next page, then Apply, all by keys', async () => {
  const page = await openEditor(rig, HOME);
  await tabTo(page, PAGE1_FIRST);
  await press(page, 'Space', 'Picked up Maps. Arrow keys move, Page Down next page, Space drops, Escape cancels.');
  await press(page, 'ArrowRight', 'Page 1, row 1, column 2');
  await screenshot(page, 'keyboard-move-picked-up');
  await press(page, 'Space', 'Maps moved to Page 1, row 1, column 2');
  assert.equal(await focusedName(page), 'Maps');
  assert.equal(await undoDepth(page), 1);

  await press(page, 'Enter', 'Picked up Maps. Arrow keys move, Page Down next page, Space drops, Escape cancels.');
  await press(page, 'PageDown', 'Page 2, row 1, column 2');
  await press(page, 'ArrowLeft', 'Page 2, row 1, column 1');
  await press(page, 'ArrowRight', 'Page 2, row 1, column 2');
  await press(page, 'ArrowRight', 'Already at the end of the page.');
  await press(page, 'Enter', 'Maps moved to Page 2, row 1, column 2');
  assert.equal(await focusedName(page), 'Maps');
  assert.equal(await undoDepth(page), 2, 'each move is one undo step');

  assert.deepEqual(await applyByKeyboard(page), [['Phone', 'Safari'], ['Mail', 'Notes', { Work: [['Slack', 'Docs']] }], ['Music', 'Maps']]);
  assert.deepEqual(scriptErrors(page), []);
});

test('Escape puts the tile back and leaves no trace; keys during an apply do nothing and say why', async () => {
  const page = await openEditor(rig, HOME);
  const loaded = await editorRaw(page);
  await tabTo(page, PAGE1_FIRST);
  await press(page, 'ArrowRight');
  assert.equal(await focusedName(page), 'Mail', 'arrow keys move the focus when nothing is picked up');
  await press(page, 'Space');
  await press(page, 'ArrowDown');
  await press(page, 'PageDown', 'Page 2, row 1, column 2');
  await press(page, 'Escape', 'Move cancelled. Mail is back at Page 1, row 1, column 2.');
  assert.deepEqual(await editorRaw(page), loaded);
  assert.equal(await undoDepth(page), 0);
  assert.equal(await focusedName(page), 'Mail');
  const drawn = await page.$$eval('.page-grid[aria-label="Page 1"] .grid-item[aria-label]', tiles => tiles.map(t => t.ariaLabel));
  assert.deepEqual(drawn, ['Maps', 'Mail', 'Notes', 'Folder Work, 2 apps'], 'the move shown is gone');

  await inPage(page, ({ store }) => store.setLocked(true));
  await press(page, 'Space', 'Applying to the iPhone. Tiles can be moved again when it is done.');
  await press(page, 'ArrowRight');
  assert.deepEqual(await editorRaw(page), loaded);
});

test('into a folder by the menu, out of it from the folder window; focus in and out of the window', async () => {
  const page = await openEditor(rig, HOME);
  await tabTo(page, PAGE1_FIRST);
  await page.keyboard.press('Shift+F10');
  await screenshot(page, 'keyboard-menu-of-moves');
  await chooseFromMenu(page, 'Add to folder Work');
  assert.equal(await announced(page), 'Maps moved to Folder Work, page 1, row 1, column 3');
  assert.equal(await focusedName(page), 'Folder Work, 3 apps', 'the focus follows the app to its folder');

  await page.keyboard.press('Enter');
  await page.locator('#folder-modal').waitFor({ state: 'visible' });
  assert.equal(await focusedName(page), 'Slack', 'opening the folder moves the focus inside');
  for (let i = 0; i < 6; i++) {
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.getElementById('folder-modal').contains(document.activeElement)), true);
  }
  await tabTo(page, '.folder-app');
  await screenshot(page, 'keyboard-folder-window');
  await page.keyboard.press('Shift+F10');
  await chooseFromMenu(page, 'Take out of the folder');
  assert.equal(await announced(page), 'Slack moved to Page 1, row 1, column 4');
  assert.equal(await page.evaluate(() => document.getElementById('folder-modal').contains(document.activeElement)), true,
    'the focus stays in the open window');

  await page.keyboard.press('Escape');
  assert.equal(await page.locator('#folder-modal').isVisible(), false);
  assert.equal(await focusedName(page), 'Folder Work, 2 apps', 'closing gives the focus back to the folder');

  assert.deepEqual(await applyByKeyboard(page),
    [['Phone', 'Safari'], ['Mail', 'Notes', { Work: [['Docs', 'Maps']] }, 'Slack'], ['Music']]);
  assert.deepEqual(scriptErrors(page), []);
});

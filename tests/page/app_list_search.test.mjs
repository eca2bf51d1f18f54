// The search field's highlights and badges, and the app list: merged entries, order, selection
// and rows dragged onto the grid.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { useRig } from './support/rig.mjs';
import { app, editorRaw, folder, inPage, openEditor, scriptErrors, undoDepth } from './support/editor.mjs';

const rig = useRig();

const HOME = [
  [app('Maps'), app('Mail'), folder('Tools', [app('Calculator')])],
  [app('Camera'), app('Gmail'), folder('Work', [app('Slack'), app('Mattermost')], [app('Notes')]), app('Notes'),
    folder('Marketing', [app('Zoom')])],
  [app('Mango'), folder('Games', [app('Chess')]), app('Éclair'), app('apple')],
];

// Every drawn grid and dock item: its label, whether it is highlighted and its badge.
const gridMarks = page => page.$$eval('#pages-row .grid-item, #dock-grid .grid-item', nodes => nodes.map(node => ({
  label: node.querySelector('.item-label')?.textContent,
  match: node.classList.contains('search-match'),
  badge: node.querySelector('.location-badge')?.textContent ?? null,
})).filter(mark => mark.match || mark.badge));

test('searching highlights matching apps with their location and folders holding one', async () => {
  const page = await openEditor(rig, HOME);
  const expected = [
    { label: 'Gmail', match: true, badge: 'Page 1' },
    { label: 'Work', match: true, badge: null },
    { label: 'Marketing', match: true, badge: null },
    { label: 'Mango', match: true, badge: 'Page 2' },
    { label: 'Maps', match: true, badge: 'Dock' },
    { label: 'Mail', match: true, badge: 'Dock' },
  ];
  for (const query of ['ma', ' MA ']) {
    await page.fill('#search-input', query);
    assert.deepEqual(await gridMarks(page), expected, query);
  }
  assert.equal(await page.evaluate(() => document.body.classList.contains('search-active')), true);
  assert.equal(await page.locator('#search-clear').isVisible(), true);
  assert.equal(await page.locator('#app-list-panel').isVisible(), true);

  await page.press('#search-input', 'Escape');
  assert.deepEqual(await gridMarks(page), []);
  assert.equal(await page.inputValue('#search-input'), '');
  assert.equal(await page.evaluate(() => document.body.classList.contains('search-active')), false);
  assert.equal(await page.evaluate(() => document.activeElement === document.getElementById('search-input')), false);

  await page.keyboard.press('Control+f');
  assert.equal(await page.evaluate(() => document.activeElement === document.getElementById('search-input')), true);
  // A dock folder is one entry under its own name: its apps are not searched.
  await page.keyboard.type('calc');
  assert.deepEqual(await gridMarks(page), []);
  await page.fill('#search-input', 'tool');
  assert.deepEqual(await gridMarks(page), [{ label: 'Tools', match: true, badge: 'Dock' }]);
  await page.click('#search-clear');
  assert.deepEqual(await gridMarks(page), []);
  assert.equal(await page.locator('#search-clear').isVisible(), false);
  assert.deepEqual(scriptErrors(page), []);
});

const listRows = page => page.$$eval('#app-list-items .app-list-row', rows => rows.map(row => [
  row.querySelector('.app-list-name').textContent, row.querySelector('.app-list-locations').textContent,
]));

test('the app list shows each app once with all its places, in locale order', async () => {
  const page = await openEditor(rig, HOME);
  await page.click('#btn-app-list');
  assert.deepEqual(await listRows(page), [
    ['apple', 'Page 2'],
    ['Camera', 'Page 1'],
    ['Chess', 'Page 2 / Games'],
    ['Éclair', 'Page 2'],
    ['Gmail', 'Page 1'],
    ['Mail', 'Dock'],
    ['Mango', 'Page 2'],
    ['Maps', 'Dock'],
    ['Mattermost', 'Page 1 / Work'],
    ['Notes', 'Page 1 / Work, Page 1'],
    ['Slack', 'Page 1 / Work'],
    ['Tools', 'Dock'],
    ['Zoom', 'Page 1 / Marketing'],
  ]);
  assert.equal(await page.evaluate(() => document.activeElement === document.getElementById('search-input')), true);

  await page.fill('#search-input', 'ma');
  assert.deepEqual((await listRows(page)).map(([name]) => name), ['Gmail', 'Mail', 'Mango', 'Maps', 'Mattermost']);

  // A click selects: the search takes the app's name; a second click lets go.
  await page.click('#app-list-items .app-list-row >> text=Mango');
  assert.equal(await page.inputValue('#search-input'), 'Mango');
  assert.deepEqual(await listRows(page), [['Mango', 'Page 2']]);
  assert.equal(await page.locator('#app-list-items .app-list-row.active').count(), 1);
  await page.click('#app-list-items .app-list-row >> text=Mango');
  assert.equal(await page.inputValue('#search-input'), '');
  assert.equal((await listRows(page)).length, 13);

  await page.fill('#search-input', 'zoom');
  await page.click('#app-list-close');
  assert.equal(await page.locator('#app-list-panel').isVisible(), false);
  assert.equal(await page.inputValue('#search-input'), '');
  assert.deepEqual(await gridMarks(page), []);
  assert.deepEqual(scriptErrors(page), []);
});

test('a row dragged onto an empty cell moves the app\'s first place there', async () => {
  const page = await openEditor(rig, HOME);
  await page.click('#btn-app-list');
  const emptyCellOfPage2 = '#pages-row .phone-screen[data-page-idx="1"] .empty-cell >> nth=5';

  await page.dragAndDrop('#app-list-items .app-list-row >> text=Notes', emptyCellOfPage2);

  const raw = await editorRaw(page);
  assert.deepEqual(raw[2].map(item => item.displayName), ['Mango', 'Games', 'Éclair', 'apple', 'Notes']);
  // The first place was the folder's, whose second page is now gone; the page copy stays.
  assert.deepEqual(raw[1][2].iconLists.map(apps => apps.map(a => a.displayName)), [['Slack', 'Mattermost']]);
  assert.equal(raw[1][3].displayName, 'Notes');
  assert.deepEqual(await listRows(page).then(rows => rows.find(([name]) => name === 'Notes')), ['Notes', 'Page 1, Page 2']);
  assert.equal(await inPage(page, m => m.session.drag), null);
  assert.equal(await undoDepth(page), 1);
  assert.deepEqual(scriptErrors(page), []);
});

test('an edit during a search keeps the marks, the badges and the App List in step', async () => {
  const page = await openEditor(rig, HOME);
  await page.fill('#search-input', 'notes');
  const marked = [{ label: 'Work', match: true, badge: null }, { label: 'Notes', match: true, badge: 'Page 1' }];
  assert.deepEqual(await gridMarks(page), marked);

  await page.dragAndDrop('#pages-row .grid-item[data-page-idx="0"][data-item-idx="3"]',
    '#pages-row .phone-screen[data-page-idx="1"] .empty-cell >> nth=0');

  assert.deepEqual(await gridMarks(page), [{ label: 'Work', match: true, badge: null }, { label: 'Notes', match: true, badge: 'Page 2' }]);
  assert.deepEqual(await listRows(page), [['Notes', 'Page 1 / Work, Page 2']]);
  await page.click('#btn-undo');
  assert.deepEqual(await gridMarks(page), marked);
  assert.deepEqual(await listRows(page), [['Notes', 'Page 1 / Work, Page 1']]);
  assert.deepEqual(scriptErrors(page), []);
});

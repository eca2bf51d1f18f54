// Editing the home screen in the page: undo and redo from the buttons and the keyboard, the
// folder window, renaming, real pointer drags in Chromium, and what a redraw keeps. The edits
// themselves are tested in node (edits.test.mjs).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useRig, screenshot } from './support/rig.mjs';
import { inPage, undoDepth } from './support/editor.mjs';

const rig = useRig();

const app = (name) => ({ displayName: name, bundleIdentifier: 'com.example.' + name.toLowerCase() });
const apps = (prefix, count) => Array.from({ length: count }, (_, i) => app(prefix + i));
const folder = (name, ...pages) => ({ listType: 'folder', displayName: name, iconLists: pages });
const widget = (gridSize) => ({ gridSize, containerBundleIdentifier: 'com.example.weather' });

async function editorWith(raw) {
  await rig.host.setLayout(raw);
  const page = await rig.newPage();
  await page.click('#btn-onboarding-read');
  await page.waitForFunction(() => !document.getElementById('btn-refresh').disabled);
  await page.click('#btn-refresh');
  await page.waitForFunction(() => !document.getElementById('pages-row').classList.contains('hidden') &&
    document.getElementById('loading').classList.contains('hidden'));
  return page;
}

// Names of every list of raw: folders as {name: [[...], ...]}, widgets by size, others as text.
function shape(page) {
  return inPage(page, ({ store, items }) => store.raw.map((list) => list.map((item) => {
    if (items.isFolder(item)) return { [item.displayName]: items.folderPages(item).map((p) => p.map((a) => a.displayName)) };
    if (items.isWidget(item)) return '[' + item.gridSize + ']';
    return items.isObject(item) ? item.displayName : item;
  })));
}

// Runs one edit of edits.js through the page's store, as the page's handlers do.
function runEdit(page, name, ...args) {
  return inPage(page, ({ store, edits }, { name, args }) => store.edit((raw) => edits[name](raw, ...args)), { name, args });
}

const folderPlace = (pageIdx, itemIdx) => ({ pageIdx, itemIdx });

test('three edits, three undos, back to the loaded layout; a new edit empties redo', async () => {
  const page = await editorWith([[app('d')], apps('a', 4)]);
  const loaded = await shape(page);
  await runEdit(page, 'moveItem', { zone: 'page', pageIdx: 0, itemIdx: 0 }, { zone: 'page', pageIdx: 0, itemIdx: 4 });
  await runEdit(page, 'addPage');
  await runEdit(page, 'moveItem', { zone: 'page', pageIdx: 0, itemIdx: 0 }, { zone: 'page', pageIdx: 1, itemIdx: 0 });
  await page.keyboard.press('Control+z');
  await page.click('#btn-undo');
  await page.keyboard.press('Control+z');
  assert.deepEqual(await shape(page), loaded);
  assert.equal(await page.evaluate(() => document.getElementById('btn-undo').disabled), true);
  await page.keyboard.press('Control+Shift+z');
  assert.equal(await inPage(page, ({ store }) => [store.undoDepth, store.redoDepth].join()), '1,2');
  await runEdit(page, 'addPage');
  assert.equal(await inPage(page, ({ store }) => store.redoDepth), 0);
});

test('Ctrl+Z in the search field or a folder\'s name undoes the typing, never a layout edit', async () => {
  const page = await editorWith([[], [app('a'), app('b'), folder('F', [app('f')])]]);
  await page.click('.add-page-screen');
  const edited = await shape(page);
  for (const field of ['#search-input', '#folder-name']) {
    if (field === '#folder-name') await page.click('.grid-item.folder');
    await page.click(field);
    await page.keyboard.type('xyz');
    await page.keyboard.press('Control+z');
    await page.keyboard.press('Control+Shift+z');
    assert.deepEqual([await shape(page), await undoDepth(page)], [edited, 1], field);
    await page.keyboard.press('Escape');
  }
  await page.click('#folder-close');
  await page.click('#dock-label');
  await page.keyboard.press('Control+z');
  assert.equal(await undoDepth(page), 0);
});

test('the folder window follows its folder and closes when the last app leaves', async () => {
  const page = await editorWith([[], [app('x'), folder('Work', [app('w0'), app('w1')]), app('y')]]);
  await page.click('.grid-item.folder');
  assert.equal(await page.evaluate(() => document.getElementById('folder-modal').classList.contains('hidden')), false);
  await runEdit(page, 'moveItem', { zone: 'folder', pageIdx: 0, itemIdx: 1, folderPageIdx: 0, folderAppIdx: 0 },
    { zone: 'page', pageIdx: 0, itemIdx: 0 });
  assert.deepEqual(await inPage(page, ({ session }) => [session.openFolder.itemIdx,
    document.getElementById('folder-name').textContent,
    document.getElementById('folder-pages').querySelectorAll('.folder-app').length]), [2, 'Work', 1]);
  await runEdit(page, 'moveItem', { zone: 'folder', pageIdx: 0, itemIdx: 2, folderPageIdx: 0, folderAppIdx: 0 },
    { zone: 'page', pageIdx: 0, itemIdx: 4 });
  assert.deepEqual(await inPage(page, ({ session }) => [document.getElementById('folder-modal').classList.contains('hidden'),
    session.openFolder !== null]), [true, false]);
  assert.deepEqual(await shape(page), [[], ['w0', 'x', 'y', 'w1']]);
});

test('folder pages: reordering, overflow to the next page, and the empty-page button', async () => {
  const page = await editorWith([[], [folder('F', apps('f', 9), apps('g', 2)), app('solo')]]);
  await page.click('.grid-item.folder');
  await runEdit(page, 'reorderInFolder', folderPlace(0, 0), { folderPageIdx: 1, folderAppIdx: 0 }, 0, 0, false);
  assert.deepEqual((await shape(page))[1][0], { F: [['g0', 'f0', 'f1', 'f2', 'f3', 'f4', 'f5', 'f6', 'f7'], ['f8', 'g1']] });
  await runEdit(page, 'reorderInFolder', folderPlace(0, 0), { folderPageIdx: 0, folderAppIdx: 2 }, 0, 0, false);
  assert.deepEqual((await shape(page))[1][0].F[0].slice(0, 3), ['f1', 'g0', 'f0']);
  await page.click('.folder-add-page');
  const buttons = await page.$$eval('#folder-pages .folder-page-header', (headers) => headers.map((h) => h.textContent));
  assert.deepEqual(buttons, ['Page 1', 'Page 2', 'Page 3×']);
  await runEdit(page, 'dropIntoFolderPage', folderPlace(0, 0), { zone: 'page', pageIdx: 0, itemIdx: 1 }, 2);
  assert.deepEqual((await shape(page))[1], [{ F: [['f1', 'g0', 'f0', 'f2', 'f3', 'f4', 'f5', 'f6', 'f7'], ['f8', 'g1'],
    ['solo']] }]);
  await screenshot(page, 'folder-window');
});

test('renaming a folder: trimmed, never empty, cut to 50 on paste, Escape keeps the name', async () => {
  const page = await editorWith([[], [folder('Old', [app('a')])]]);
  await page.click('.grid-item.folder');
  const rename = async (keys) => {
    await page.click('#folder-name');
    await page.keyboard.press('Control+a');
    await keys();
    return inPage(page, ({ store }) => [store.raw[1][0].displayName, store.undoDepth,
      document.getElementById('folder-name').textContent]);
  };
  assert.deepEqual(await rename(async () => { await page.keyboard.type('  Games  '); await page.keyboard.press('Enter'); }),
    ['Games', 1, 'Games']);
  assert.deepEqual(await rename(async () => { await page.keyboard.type('   '); await page.keyboard.press('Enter'); }),
    ['Games', 1, 'Games']);
  assert.deepEqual(await rename(async () => { await page.keyboard.type('Other'); await page.keyboard.press('Escape'); }),
    ['Games', 1, 'Games']);
  const sixty = 'x'.repeat(30) + 'y'.repeat(30);
  await page.click('#folder-name');
  await page.keyboard.press('Control+a');
  await page.evaluate((text) => {
    const data = new DataTransfer();
    data.setData('text/plain', text);
    document.getElementById('folder-name').dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
  }, sixty);
  await page.keyboard.press('Enter');
  assert.deepEqual(await inPage(page, ({ store }) => [store.raw[1][0].displayName, store.undoDepth]),
    ['x'.repeat(30) + 'y'.repeat(20), 2]);
  assert.equal(await page.evaluate(() => document.getElementById('pages-row').querySelector('.folder .item-label').textContent),
    'x'.repeat(30) + 'y'.repeat(20));
});

// Real pointer gestures: press, move in steps, release.
async function drag(page, from, to) {
  const a = await page.locator(from).boundingBox();
  const b = await page.locator(to).boundingBox();
  const start = { x: a.x + a.width / 2, y: a.y + a.height / 2 };
  const end = { x: b.x + b.width / 2, y: b.y + b.height / 2 };
  await page.mouse.move(start.x, start.y);
  await page.mouse.down();
  for (let i = 1; i <= 12; i++) {
    await page.mouse.move(start.x + ((end.x - start.x) * i) / 12, start.y + ((end.y - start.y) * i) / 12);
  }
  await page.mouse.up();
}

const at = (pageIdx, itemIdx) => `.grid-item[data-zone="page"][data-page-idx="${pageIdx}"][data-item-idx="${itemIdx}"]`;

test('pointer drags: to another page, onto an app, into the dock, out of an open folder', async () => {
  const page = await editorWith([[app('d0')], [app('a0'), app('a1'), folder('F', [app('f0'), app('f1')])], [app('b0')]]);
  await drag(page, at(0, 0), '.phone-screen[data-page-idx="1"] .empty-cell >> nth=0');
  assert.deepEqual(await shape(page), [['d0'], ['a1', { F: [['f0', 'f1']] }], ['b0', 'a0']]);
  await drag(page, at(1, 1), at(1, 0));
  assert.deepEqual((await shape(page))[2], [{ 'New Folder': [['b0', 'a0']] }]);
  await drag(page, at(0, 0), '#dock-grid .dock-slot >> nth=0');
  assert.deepEqual((await shape(page))[0], ['d0', 'a1']);
  await page.click(at(0, 0));
  await drag(page, '#folder-pages .folder-app >> nth=1', '.phone-screen[data-page-idx="1"] .empty-cell >> nth=0');
  assert.deepEqual((await shape(page)).slice(1), [[{ F: [['f0']] }], [{ 'New Folder': [['b0', 'a0']] }, 'f1']]);
  assert.equal(await page.evaluate(() => document.body.classList.contains('is-dragging')), false);
  await screenshot(page, 'after-pointer-drags');
  assert.deepEqual(page.errors, []);
});

// Editing the home screen: the operations on the layout (called as the page's drop handlers
// call them), the folder window, undo and redo, and real pointer drags in Chromium.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useRig, screenshot } from './support/rig.mjs';

const rig = useRig();

const app = (name) => ({ displayName: name, bundleIdentifier: 'com.example.' + name.toLowerCase() });
const apps = (prefix, count) => Array.from({ length: count }, (_, i) => app(prefix + i));
const folder = (name, ...pages) => ({ listType: 'folder', displayName: name, iconLists: pages });
const widget = (gridSize) => ({ gridSize, containerBundleIdentifier: 'com.example.weather' });

async function editorWith(raw) {
  await rig.host.setLayout(raw);
  const page = await rig.newPage();
  await page.click('#btn-onboarding-read');
  await page.waitForFunction(() => !el['btn-refresh'].disabled);
  await page.click('#btn-refresh');
  await page.waitForFunction(() => layout !== null && el.loading.classList.contains('hidden'));
  return page;
}

// Names of every list of raw: folders as {name: [[...], ...]}, widgets by size, others as text.
function shape(page) {
  return page.evaluate(() => layout.raw.map((list) => list.map((item) => {
    if (isFolder(item)) return { [item.displayName]: folderPages(item).map((p) => p.map((a) => a.displayName)) };
    if (isWidget(item)) return '[' + item.gridSize + ']';
    return isObject(item) ? item.displayName : item;
  })));
}

const undoDepth = (page) => page.evaluate(() => undoStack.length);

const cases = [
  {
    name: 'moving within one list corrects the insertion index',
    raw: [[], apps('a', 5)],
    edit: () => moveItem({ zone: 'page', pageIdx: 0, itemIdx: 0 }, { zone: 'page', pageIdx: 0, itemIdx: 3 }),
    want: [[], ['a1', 'a2', 'a0', 'a3', 'a4']],
  },
  {
    name: 'the only app of a folder dragged beside a later item takes the folder\'s place in the count',
    raw: [[], [app('x'), folder('F', [app('in')]), app('y'), app('z')]],
    edit: () => moveItem({ zone: 'folder', pageIdx: 0, itemIdx: 1, folderPageIdx: 0, folderAppIdx: 0 },
      { zone: 'page', pageIdx: 0, itemIdx: 3 }),
    want: [[], ['x', 'y', 'in', 'z']],
  },
  {
    name: 'an app dropped on an app of page 2 makes "New Folder" of both',
    raw: [[], apps('a', 2), [app('b0'), app('b1'), app('b2')]],
    edit: () => createFolderFromDrop({ zone: 'page', pageIdx: 1, itemIdx: 0 }, { zone: 'page', pageIdx: 1, itemIdx: 2 }),
    want: [[], ['a0', 'a1'], ['b1', { 'New Folder': [['b2', 'b0']] }]],
  },
  {
    name: 'an app dropped into a folder joins its first page with room',
    raw: [[], [folder('F', apps('f', 9), apps('g', 2)), app('x')]],
    edit: () => moveItemIntoFolder({ zone: 'page', pageIdx: 0, itemIdx: 1 }, { zone: 'page', pageIdx: 0, itemIdx: 0 }),
    want: [[], [{ F: [['f0', 'f1', 'f2', 'f3', 'f4', 'f5', 'f6', 'f7', 'f8'], ['g0', 'g1', 'x']] }]],
  },
  {
    name: 'reordering inside the full dock still works',
    raw: [apps('d', 4), [app('p')]],
    edit: () => moveItem({ zone: 'dock', pageIdx: -1, itemIdx: 3 }, { zone: 'dock', pageIdx: -1, itemIdx: 0 }),
    want: [['d3', 'd0', 'd1', 'd2'], ['p']],
  },
  {
    name: 'a move onto a full last page cascades onto a new page',
    raw: [[app('d')], [app('b')], [widget('large'), ...apps('a', 8)]],
    edit: () => moveItem({ zone: 'page', pageIdx: 0, itemIdx: 0 }, { zone: 'page', pageIdx: 1, itemIdx: 1 }),
    want: [['d'], [], ['[large]', 'b', 'a0', 'a1', 'a2', 'a3', 'a4', 'a5', 'a6'], ['a7']],
  },
  {
    name: 'a small widget at cell 0 with 12 apps nudged down ends after 8 apps',
    raw: [[], [widget('small'), ...apps('a', 12)]],
    edit: () => nudgeWidget('page', 0, 0, 'down'),
    want: [[], ['a0', 'a1', 'a2', 'a3', 'a4', 'a5', 'a6', 'a7', '[small]', 'a8', 'a9', 'a10', 'a11']],
  },
  {
    name: 'swapping a large widget with an app of a full page leaves it over-full',
    raw: [[], [widget('large'), ...apps('a', 8)], apps('b', 24)],
    edit: () => swapItems({ zone: 'page', pageIdx: 0, itemIdx: 0 }, { zone: 'page', pageIdx: 1, itemIdx: 5 }),
    check: (raw) => raw[2].filter((i) => i.gridSize).length === 1 && raw[2].length === 24,
  },
  {
    name: 'pages are added, swapped and deleted',
    raw: [[], [app('a')], [app('b')]],
    edit: () => { swapPages(0, 1); addPage(); deletePage(2); },
    want: [[], ['b'], ['a']],
    undoSteps: 3,
  },
];

for (const { name, raw, edit, want, check, undoSteps = 1 } of cases) {
  test(name, async () => {
    const page = await editorWith(raw);
    const before = await shape(page);
    await page.evaluate(edit);
    if (want) assert.deepEqual(await shape(page), want);
    if (check) assert.ok(await page.evaluate(check, null), 'check failed: ' + check.toString());
    assert.equal(await undoDepth(page), undoSteps);
    for (let i = 0; i < undoSteps; i++) await page.evaluate(() => undo());
    assert.deepEqual(await shape(page), before, 'undo restores the loaded layout');
    assert.deepEqual(page.errors, []);
  });
}

const refusals = [
  { name: 'a fifth item into the full dock', raw: [apps('d', 4), [app('p')]],
    edit: () => moveItem({ zone: 'page', pageIdx: 0, itemIdx: 0 }, { zone: 'dock', pageIdx: -1, itemIdx: 1 }) },
  { name: 'a folder into a folder', raw: [[], [folder('A', [app('a')]), folder('B', [app('b')])]],
    edit: () => moveItemIntoFolder({ zone: 'page', pageIdx: 0, itemIdx: 0 }, { zone: 'page', pageIdx: 0, itemIdx: 1 }) },
  { name: 'an app into a folder of 15 full pages',
    raw: [[], [folder('Full', ...Array.from({ length: 15 }, (_, p) => apps('f' + p + '-', 9))), app('x')]],
    edit: () => moveItemIntoFolder({ zone: 'page', pageIdx: 0, itemIdx: 1 }, { zone: 'page', pageIdx: 0, itemIdx: 0 }) },
  { name: 'deleting a page that holds an item', raw: [[], [app('a')]], edit: () => deletePage(0) },
  { name: 'a nudge beyond the grid', raw: [[], [widget('small'), ...apps('a', 3)]],
    edit: () => nudgeWidget('page', 0, 0, 'down') },
  { name: 'a sixteenth page', raw: [[], ...Array.from({ length: 15 }, (_, p) => [app('p' + p)])], edit: () => addPage() },
  { name: 'a sixteenth folder page',
    raw: [[], [folder('F', ...Array.from({ length: 15 }, (_, p) => [app('f' + p)]))]],
    edit: () => { openFolder(listAt(0)[0], 'page', 0, 0); addFolderPage(); } },
  { name: 'a drop of an item on itself', raw: [[], apps('a', 3)],
    edit: () => moveItem({ zone: 'page', pageIdx: 0, itemIdx: 1 }, { zone: 'page', pageIdx: 0, itemIdx: 1 }) },
];

test('impossible edits change nothing and keep no snapshot', async (t) => {
  for (const { name, raw, edit } of refusals) {
    await t.test(name, async () => {
      await rig.host.reset();
      const page = await editorWith(raw);
      const before = await shape(page);
      await page.evaluate(edit);
      assert.deepEqual(await shape(page), before);
      assert.equal(await undoDepth(page), 0);
      assert.deepEqual(page.errors, []);
    });
  }
});

test('lists with text and null entries and folders without pages can be edited around', async () => {
  const page = await editorWith([['text', null, app('d')], ['t', null, app('a'), { listType: 'folder', displayName: 'Bare' },
    app('b')]]);
  await page.evaluate(() => {
    moveItem({ zone: 'page', pageIdx: 0, itemIdx: 2 }, { zone: 'dock', pageIdx: -1, itemIdx: 0 });
    moveItemIntoFolder({ zone: 'page', pageIdx: 0, itemIdx: 3 }, { zone: 'page', pageIdx: 0, itemIdx: 2 });
    nudgeWidget('page', 0, 0, 'down');
  });
  assert.deepEqual(await shape(page), [['a', 'text', null, 'd'], ['t', null, { Bare: [['b']] }]]);
  assert.deepEqual(page.errors, []);
});

test('three edits, three undos, back to the loaded layout; a new edit empties redo', async () => {
  const page = await editorWith([[app('d')], apps('a', 4)]);
  const loaded = await shape(page);
  await page.evaluate(() => {
    moveItem({ zone: 'page', pageIdx: 0, itemIdx: 0 }, { zone: 'page', pageIdx: 0, itemIdx: 4 });
    addPage();
    moveItem({ zone: 'page', pageIdx: 0, itemIdx: 0 }, { zone: 'page', pageIdx: 1, itemIdx: 0 });
  });
  await page.keyboard.press('Control+z');
  await page.click('#btn-undo');
  await page.keyboard.press('Control+z');
  assert.deepEqual(await shape(page), loaded);
  assert.equal(await page.evaluate(() => el['btn-undo'].disabled), true);
  await page.keyboard.press('Control+Shift+z');
  assert.equal(await page.evaluate(() => [undoStack.length, redoStack.length].join()), '1,2');
  await page.evaluate(() => addPage());
  assert.equal(await page.evaluate(() => redoStack.length), 0);
});

test('the folder window follows its folder and closes when the last app leaves', async () => {
  const page = await editorWith([[], [app('x'), folder('Work', [app('w0'), app('w1')]), app('y')]]);
  await page.click('.grid-item.folder');
  assert.equal(await page.evaluate(() => el['folder-modal'].classList.contains('hidden')), false);
  await page.evaluate(() => moveItem({ zone: 'folder', pageIdx: 0, itemIdx: 1, folderPageIdx: 0, folderAppIdx: 0 },
    { zone: 'page', pageIdx: 0, itemIdx: 0 }));
  assert.deepEqual(await page.evaluate(() => [openFolderRef.itemIdx, el['folder-name'].textContent,
    el['folder-pages'].querySelectorAll('.folder-app').length]), [2, 'Work', 1]);
  await page.evaluate(() => moveItem({ zone: 'folder', pageIdx: 0, itemIdx: 2, folderPageIdx: 0, folderAppIdx: 0 },
    { zone: 'page', pageIdx: 0, itemIdx: 4 }));
  assert.deepEqual(await page.evaluate(() => [el['folder-modal'].classList.contains('hidden'), openFolderRef]), [true, null]);
  assert.deepEqual(await shape(page), [[], ['w0', 'x', 'y', 'w1']]);
});

test('folder pages: reordering, overflow to the next page, and the empty-page button', async () => {
  const page = await editorWith([[], [folder('F', apps('f', 9), apps('g', 2)), app('solo')]]);
  await page.click('.grid-item.folder');
  await page.evaluate(() => reorderInFolder({ zone: 'folder', pageIdx: 0, itemIdx: 0, folderPageIdx: 1, folderAppIdx: 0 },
    0, 0, false));
  assert.deepEqual((await shape(page))[1][0], { F: [['g0', 'f0', 'f1', 'f2', 'f3', 'f4', 'f5', 'f6', 'f7'], ['f8', 'g1']] });
  await page.evaluate(() => reorderInFolder({ zone: 'folder', pageIdx: 0, itemIdx: 0, folderPageIdx: 0, folderAppIdx: 2 },
    0, 0, false));
  assert.deepEqual((await shape(page))[1][0].F[0].slice(0, 3), ['f1', 'g0', 'f0']);
  const buttons = await page.evaluate(() => {
    addFolderPage();
    return [...el['folder-pages'].querySelectorAll('.folder-page-header')].map((h) => h.textContent);
  });
  assert.deepEqual(buttons, ['Page 1', 'Page 2', 'Page 3×']);
  await page.evaluate(() => dropIntoFolderSlot({ zone: 'page', pageIdx: 0, itemIdx: 1 }, 2));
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
    return page.evaluate(() => [layout.raw[1][0].displayName, undoStack.length, el['folder-name'].textContent]);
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
    el['folder-name'].dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
  }, sixty);
  await page.keyboard.press('Enter');
  assert.deepEqual(await page.evaluate(() => [layout.raw[1][0].displayName, undoStack.length]),
    ['x'.repeat(30) + 'y'.repeat(20), 2]);
  assert.equal(await page.evaluate(() => el['pages-row'].querySelector('.folder .item-label').textContent),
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
  await drag(page, at(0, 0), '.phone-screen[data-page-idx="1"] .empty-cell');
  assert.deepEqual(await shape(page), [['d0'], ['a1', { F: [['f0', 'f1']] }], ['b0', 'a0']]);
  await drag(page, at(1, 1), at(1, 0));
  assert.deepEqual((await shape(page))[2], [{ 'New Folder': [['b0', 'a0']] }]);
  await drag(page, at(0, 0), '#dock-grid .dock-slot');
  assert.deepEqual((await shape(page))[0], ['d0', 'a1']);
  await page.click(at(0, 0));
  await drag(page, '#folder-pages .folder-app >> nth=1', '.phone-screen[data-page-idx="1"] .empty-cell');
  assert.deepEqual((await shape(page)).slice(1), [[{ F: [['f0']] }], [{ 'New Folder': [['b0', 'a0']] }, 'f1']]);
  assert.equal(await page.evaluate(() => document.body.classList.contains('is-dragging')), false);
  await screenshot(page, 'after-pointer-drags');
  assert.deepEqual(page.errors, []);
});

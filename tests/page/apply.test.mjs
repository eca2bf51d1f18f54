// Apply to iPhone: the device check, the repair that stops a send, the cleaned send, the read-back
// and the failures that leave the editor's layout as it was.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { useRig } from './support/rig.mjs';
import { app, apps, editorRaw, folder, openEditor, scriptErrors, showLayout, widget } from './support/editor.mjs';

const rig = useRig();

const HOME = [
  [app('Phone'), app('Safari')],
  [app('Maps'), folder('Work', [app('Slack'), app('Notes')]), widget('small')],
  [app('Music')],
];

async function clickApply(page, finalText) {
  await page.click('#btn-apply');
  await page.waitForFunction(text => document.getElementById('btn-apply').textContent === text, finalText);
}

test('an apply sends exactly the cleaned layout and shows what the phone read back', async () => {
  const page = await openEditor(rig, HOME);
  const loaded = await editorRaw(page);
  const layoutReads = [];
  page.on('request', request => { if (request.url().includes('/api/layout?')) layoutReads.push(request.url()); });
  // Entries the phone must never see; the editor keeps them until the read-back replaces its layout.
  await page.evaluate(() => {
    layout.raw[1].push('a text entry', null, { note: 'no identifier' });
    layout.raw[1][1].iconLists[0].push(null);
    rebuildLayoutFromRaw();
    render();
  });

  await clickApply(page, 'Apply to iPhone');

  assert.deepEqual(await rig.host.applied(), loaded);
  assert.equal(layoutReads.length, 1);
  assert.match(layoutReads[0], /\/api\/layout\?postpush=1$/);
  assert.deepEqual(await editorRaw(page), loaded);
  const state = await page.evaluate(() => ({
    undo: undoStack.length, redo: redoStack.length, source: layoutSource, enabled: !el['btn-apply'].disabled,
  }));
  assert.deepEqual(state, { undo: 0, redo: 0, source: 'device', enabled: true });
  assert.equal(await page.locator('#pages-row .grid-filler').count(), 0);
  assert.deepEqual(scriptErrors(page), []);
});

test('a layout that needed repair is redrawn repaired and nothing is sent until the next click', async () => {
  const page = await openEditor(rig, [apps(6, 'dock'), apps(22, 'p'), []]);

  await clickApply(page, 'Fixed layout — apply again');

  assert.equal(await rig.host.applied(), null);
  const repaired = await editorRaw(page);
  assert.deepEqual(repaired.map(list => list.length), [4, 24]);
  assert.equal(await page.locator('#dock-grid .grid-item').count(), 4);
  assert.equal(await page.locator('#btn-apply').isEnabled(), true);

  await clickApply(page, 'Apply to iPhone');
  assert.deepEqual(await rig.host.applied(), repaired);
});

test('the repair is one step that Undo takes back', async () => {
  const page = await openEditor(rig, [apps(5, 'dock'), apps(3, 'p')]);
  const loaded = await editorRaw(page);
  await clickApply(page, 'Fixed layout — apply again');
  await page.click('#btn-undo');
  assert.deepEqual(await editorRaw(page), loaded);
});

test('failures before or during the send keep the layout and let the user try again', async () => {
  const cases = [
    { name: 'no phone', cause: () => rig.host.setPhones([]), title: 'No device connected', button: 'Apply to iPhone' },
    { name: 'send fails', cause: () => rig.host.setFault('springboard'), title: "Couldn't talk to your iPhone",
      button: 'Apply failed — try again' },
  ];
  for (const { name, cause, title, button } of cases) {
    await rig.host.reset();
    const page = await openEditor(rig, HOME);
    const before = await editorRaw(page);
    await cause();

    await clickApply(page, button);

    assert.equal(await page.locator('#error-banner-title').textContent(), title, name);
    assert.equal(await page.locator('#btn-apply').isEnabled(), true, name);
    assert.deepEqual(await editorRaw(page), before, name);
    assert.equal(await rig.host.applied(), null, name);
    await rig.host.setPhones([{}]);
    await rig.host.setFault(null);
    await clickApply(page, 'Apply to iPhone');
    assert.deepEqual(await rig.host.applied(), before, `${name}: retry`);
    await page.context().close();
  }
});

test('a failed send is logged as push_layout', async () => {
  const page = await openEditor(rig, HOME);
  await rig.host.setFault('springboard');
  await clickApply(page, 'Apply failed — try again');
  const entry = await page.evaluate(() => errorLog.at(-1));
  assert.equal(entry.operation, 'push_layout');
  assert.equal(entry.code, 'device_comm');
});

// validateLayout on layouts of the home screen's edge cases: messages and the repaired raw.
test('validateLayout repairs in order and reports each repair', async () => {
  const page = await openEditor(rig, HOME);
  const emptyFolder = folder('Games', [], []);
  const cases = [
    {
      name: 'dock surplus fits on page 1',
      raw: [apps(6, 'd'), apps(22, 'p')],
      messages: ['Dock had 6 items — moved 2 to pages'],
      lengths: [4, 24],
    },
    {
      name: 'dock surplus goes to the first page with room',
      raw: [apps(6, 'd'), apps(24, 'p'), apps(10, 'q')],
      messages: ['Dock had 6 items — moved 2 to pages'],
      lengths: [4, 24, 12],
    },
    {
      name: 'dock surplus with no room anywhere gets a new page',
      raw: [apps(5, 'd'), apps(24, 'p')],
      messages: ['Dock had 5 items — moved 1 to pages'],
      lengths: [4, 24, 1],
    },
    {
      name: 'an overfull page pushes its overflow on',
      raw: [[], [widget('large'), ...apps(10, 'p')], [app('Next')]],
      messages: ['Page 1 had 26 cells (max 24) — overflowing items moved'],
      lengths: [0, 9, 3],
    },
    {
      name: 'empty pages go from the last down, page 1 stays',
      raw: [[], [], [app('A')], [], [app('B')], []],
      messages: ['Removed empty Page 5', 'Removed empty Page 3'],
      lengths: [0, 0, 1, 1],
    },
    {
      name: 'an empty folder leaves page 2; one in the dock stays',
      raw: [[emptyFolder], [app('A')], [app('B'), emptyFolder, folder('One', [app('C')])]],
      messages: ['Removed empty folder "Games" from Page 2'],
      lengths: [1, 1, 2],
    },
    {
      name: 'a folder page of 11 apps is rebalanced silently',
      raw: [[], [folder('Big', apps(11, 'f'))]],
      messages: [],
      lengths: [0, 1],
      folderPages: [9, 2],
    },
  ];
  for (const { name, raw, messages, lengths, folderPages } of cases) {
    await showLayout(page, raw);
    const result = await page.evaluate(() => ({ messages: validateLayout(), raw: layout.raw }));
    assert.deepEqual(result.messages, messages, name);
    assert.deepEqual(result.raw.map(list => list.length), lengths, name);
    if (folderPages) assert.deepEqual(result.raw[1][0].iconLists.map(p => p.length), folderPages, name);
  }
  const overfull = await page.evaluate(raw => {
    adoptLayout({ raw });
    validateLayout();
    return layout.raw[2].map(item => item.displayName);
  }, [[], [widget('large'), ...apps(10, 'p')], [app('Next')]]);
  assert.deepEqual(overfull, ['p8', 'p9', 'Next']);
});

test('sanitizeLayoutForPush keeps identifiable objects only and never changes the editor layout', async () => {
  const page = await openEditor(rig, HOME);
  const cases = [
    { name: 'not an array', raw: 'text', sent: 'text' },
    { name: 'a page that is not a list', raw: [[], { page: 1 }, 'x'], sent: [[], [], []] },
    {
      name: 'entries without one of the four identifying fields',
      raw: [[app('A'), 'text', null, 7, {}, { displayName: 'Nameless' }, { bundleIdentifier: '' }],
        [{ displayIdentifier: 'clip' }, { gridSize: 'small' }, { listType: 'folder' }, ['nested']]],
      sent: [[app('A')], [{ displayIdentifier: 'clip' }, { gridSize: 'small' }, { listType: 'folder' }]],
    },
    {
      name: 'folder pages',
      raw: [[], [{ listType: 'folder', iconLists: 'broken' },
        { listType: 'folder', displayName: 'F', iconLists: [[app('B'), null, 'x', { junk: 1 }], 'not a page', []] }]],
      sent: [[], [{ listType: 'folder', iconLists: [] },
        { listType: 'folder', displayName: 'F', iconLists: [[app('B')], []] }]],
    },
  ];
  for (const { name, raw, sent } of cases) {
    const result = await page.evaluate(value => {
      const before = JSON.stringify(value);
      const cleaned = sanitizeLayoutForPush(value);
      const shared = Array.isArray(cleaned) && cleaned.some((list, i) => list === value[i] ||
        list.some(item => Array.isArray(value[i]) && value[i].includes(item)));
      return { cleaned, unchanged: JSON.stringify(value) === before, shared };
    }, raw);
    assert.deepEqual(result.cleaned, sent, name);
    assert.equal(result.unchanged, true, name);
    assert.equal(result.shared, false, name);
  }
});

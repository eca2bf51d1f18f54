// Apply to iPhone: the device check, the repair that stops a send, the cleaned send, the read-back
// and the failures that leave the editor's layout as it was.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { useRig } from './support/rig.mjs';
import { app, apps, editorRaw, folder, inPage, openEditor, scriptErrors, widget } from './support/editor.mjs';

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
  await inPage(page, ({ store }) => {
    const raw = structuredClone(store.raw);
    raw[1].push('a text entry', null, { note: 'no identifier' });
    raw[1][1].iconLists[0].push(null);
    store.replace({ ...store.layout, raw });
  });

  await clickApply(page, 'Apply to iPhone');

  assert.deepEqual(await rig.host.applied(), loaded);
  assert.equal(layoutReads.length, 1);
  assert.match(layoutReads[0], /\/api\/layout\?postpush=1$/);
  assert.deepEqual(await editorRaw(page), loaded);
  const state = await inPage(page, ({ store }) => ({
    undo: store.undoDepth, redo: store.redoDepth, source: store.source, enabled: !document.getElementById('btn-apply').disabled,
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
  const entry = await inPage(page, ({ shell }) => shell.errorLog.entries.at(-1));
  assert.equal(entry.operation, 'push_layout');
  assert.equal(entry.code, 'device_comm');
});

// Holds the answers to `url` until `release()` is called.
async function holdRequests(page, url) {
  let release;
  const released = new Promise(resolve => { release = resolve; });
  await page.route(url, async route => { await released; await route.continue(); });
  return release;
}

test('while an apply runs, Apply, Load, Undo and the shortcut are off and no edit slips in', async () => {
  const page = await openEditor(rig, HOME);
  await page.dragAndDrop('#pages-row .grid-item[data-page-idx="0"][data-item-idx="0"]',
    '#pages-row .phone-screen[data-page-idx="1"] .empty-cell >> nth=0');
  const edited = await editorRaw(page);
  const release = await holdRequests(page, '**/api/layout/apply');
  await page.click('#btn-apply');
  await page.waitForFunction(() => document.getElementById('btn-apply').textContent === 'Applying...');

  await page.keyboard.press('Control+z');
  await inPage(page, ({ device }) => device.checkDevice());
  const during = await inPage(page, ({ store }) => ({
    raw: store.raw, undo: store.undoDepth,
    disabled: ['btn-apply', 'btn-refresh', 'btn-undo', 'btn-mass-edit'].map(id => document.getElementById(id).disabled),
    edited: store.edit(raw => { raw.push([]); return true; }),
  }));
  assert.deepEqual(during, { raw: edited, undo: 1, disabled: [true, true, true, true], edited: false });

  release();
  await page.waitForFunction(() => document.getElementById('btn-apply').textContent === 'Apply to iPhone');
  assert.deepEqual(await rig.host.applied(), edited);
  assert.equal(await page.locator('#btn-apply').isEnabled(), true);
});

test('Load stays off while a load runs, even when the device check answers meanwhile', async () => {
  const page = await openEditor(rig, HOME);
  const release = await holdRequests(page, '**/api/icons/batch');
  await page.click('#btn-refresh');
  await page.waitForFunction(() => document.getElementById('loading-text').textContent === 'Loading icons...');
  await inPage(page, ({ device }) => device.checkDevice());
  assert.deepEqual(await page.evaluate(() => ['btn-refresh', 'btn-apply'].map(id => document.getElementById(id).disabled)), [true, true]);
  assert.equal(await page.locator('#pages-row').isVisible(), true);
  release();
  await page.waitForFunction(() => !document.getElementById('btn-refresh').disabled);
  assert.equal(await page.locator('#loading').isVisible(), false);
});

test('after an apply whose icon request fails, the phone\'s layout is drawn and edited as it is', async () => {
  const page = await openEditor(rig, HOME);
  await page.dragAndDrop('#pages-row .grid-item[data-page-idx="1"][data-item-idx="0"]',
    '#pages-row .phone-screen[data-page-idx="0"] .empty-cell >> nth=0');
  await clickApply(page, 'Fixed layout — apply again');
  // The phone keeps its home screen, so the read-back differs from what the editor drew.
  await rig.host.setFault('set-icon-state');
  await page.route('**/api/icons/batch', route => route.fulfill({ status: 500, body: '' }));
  await clickApply(page, 'Apply to iPhone');

  assert.deepEqual(await editorRaw(page), HOME);
  const drawn = await page.$$eval('#pages-row .phone-screen', screens => screens.filter(s => s.dataset.zone).length);
  assert.equal(drawn, 2);
  await page.dragAndDrop('#pages-row .grid-item[data-page-idx="1"][data-item-idx="0"]',
    '#pages-row .grid-item[data-page-idx="0"][data-item-idx="0"]', { targetPosition: { x: 2, y: 20 } });
  // The small widget, pushed onto column 3, settles back onto column 2.
  assert.deepEqual((await editorRaw(page))[1].map(item => item.displayName), ['Music', 'Maps', undefined, 'Work']);
  assert.deepEqual(scriptErrors(page), []);
});

test('a layout the check refuses is not sent: the banner says why and the layout stays', async () => {
  const cases = [
    { name: 'text the phone cannot receive', raw: [[], [app('Maps'), { ...app('Bad'), displayName: 'Bad\u0001' }]],
      body: 'Text at /1/1/displayName contains U+0001, which the phone cannot receive', logged: null },
    { name: 'a folder inside a folder', raw: [[], [folder('Outer', [folder('Inner', [app('In')])])]],
      body: 'The layout failed a safety check, so nothing was sent. Your phone is unchanged.', logged: 'apply_check' },
  ];
  const page = await openEditor(rig, HOME);
  for (const { name, raw, body, logged } of cases) {
    await inPage(page, ({ store, items }, raw) => store.replace(items.normaliseLayout({ raw })), raw);
    await clickApply(page, 'Apply to iPhone');
    assert.equal(await page.locator('#error-banner-title').textContent(), "Couldn't apply changes", name);
    assert.equal(await page.locator('#error-banner-body').textContent(), body, name);
    assert.deepEqual(await editorRaw(page), raw, name);
    assert.equal(await rig.host.applied(), null, name);
    const operation = await inPage(page, ({ shell }) => shell.errorLog.entries.at(-1)?.operation ?? null);
    assert.equal(operation, logged, name);
  }
  assert.deepEqual(scriptErrors(page), []);
});

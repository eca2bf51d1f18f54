// Loading a home screen into the editor and what the page shows when that goes wrong.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useRig, screenshot } from './support/rig.mjs';
import { inPage } from './support/editor.mjs';

const rig = useRig();

async function openEditor(page) {
  await page.click('#btn-onboarding-read');
  await page.waitForFunction(() => !document.getElementById('btn-refresh').disabled);
}

async function load(page) {
  await page.click('#btn-refresh');
  await page.waitForFunction(() => document.getElementById('loading').classList.contains('hidden') && !document.getElementById('btn-refresh').disabled);
}

function drawnSummary(page) {
  return inPage(page, ({ store, items, geometry }) => ({
    pages: document.getElementById('pages-row').querySelectorAll('.phone-screen[data-zone="page"]').length,
    addPage: !!document.getElementById('pages-row').querySelector('.add-page-screen'),
    dockItems: document.getElementById('dock-grid').querySelectorAll('.grid-item').length,
    dockSlots: document.getElementById('dock-grid').querySelectorAll('.dock-slot').length,
    // every page screen draws exactly 24 cells' worth, whatever it holds
    cellsPerPage: [...document.getElementById('pages-row').querySelectorAll('.page-grid')].map((grid) =>
      [...grid.querySelectorAll('.grid-item, .empty-cell')].reduce((sum, node) => sum + (node.classList.contains('empty-cell') ? 1
        : geometry.getWidgetCellCount(items.listAt(store.raw, Number(node.dataset.pageIdx))[Number(node.dataset.itemIdx)])),
        0)),
  }));
}

test('the simulated phone\'s full home screen is drawn with its icons', async () => {
  await rig.host.setLayout('large');
  const page = await rig.newPage();
  await openEditor(page);
  await load(page);
  const summary = await drawnSummary(page);
  assert.equal(summary.pages, 15);
  assert.equal(summary.addPage, false);
  assert.equal(summary.dockItems + summary.dockSlots, 4);
  for (const cells of summary.cellsPerPage) assert.ok(cells >= 24, `a page drew ${cells} cells`);
  const shown = await page.evaluate(() => ({
    icons: document.getElementById('pages-row').querySelectorAll('img[src^="data:image/png;base64,"]').length,
    folders: document.getElementById('pages-row').querySelectorAll('.grid-item.folder[data-is-folder="1"]').length,
    widgets: document.getElementById('pages-row').querySelectorAll('.grid-item.widget').length,
    stacks: [...document.getElementById('pages-row').querySelectorAll('.widget-title')].filter((t) => t.textContent === 'Smart Stack').length,
    undoDisabled: document.getElementById('btn-undo').disabled && document.getElementById('btn-redo').disabled,
    applyEnabled: !document.getElementById('btn-apply').disabled && !document.getElementById('btn-mass-edit').disabled,
    wiggle: document.getElementById('btn-refresh').classList.contains('wiggle'),
  }));
  assert.ok(shown.icons > 200, `${shown.icons} icons drawn`);
  assert.ok(shown.folders > 0 && shown.widgets > 0 && shown.stacks > 0, JSON.stringify(shown));
  assert.deepEqual([shown.undoDisabled, shown.applyEnabled, shown.wiggle], [true, true, false]);
  await screenshot(page, 'editor-large-layout');
  assert.deepEqual(page.errors, []);
});

test('every item element names its place, and empty cells their insertion index', async () => {
  const page = await rig.newPage();
  await openEditor(page);
  await load(page);
  const places = await inPage(page, ({ store, items }) => {
    const bad = [];
    for (const node of document.querySelectorAll('#pages-row .grid-item, #dock-grid .grid-item')) {
      const item = items.listAt(store.raw, Number(node.dataset.pageIdx))[Number(node.dataset.itemIdx)];
      if (item === undefined || node.dataset.isFolder !== (items.isFolder(item) ? '1' : '0')) bad.push(node.outerHTML);
    }
    const cells = [...document.querySelectorAll('#pages-row .phone-screen[data-page-idx="0"] .empty-cell')];
    return { bad, first: Number(cells[0].dataset.insertIdx), last: Number(cells.at(-1).dataset.insertIdx),
      items: store.raw[1].length, count: cells.length };
  });
  assert.deepEqual(places.bad, []);
  assert.equal(places.first, places.items);
  assert.equal(places.last, places.items + places.count - 1);
});

const failures = [
  { name: 'the phone service not starting', fault: 'springboard', code: 'device_comm', title: "Couldn't talk to your iPhone" },
  { name: 'an HTML 502 page', route: { status: 502, contentType: 'text/html', body: '<html><h1>Bad Gateway</h1></html>' },
    title: 'Something went wrong', code: 'unknown', msg: 'HTTP 502' },
  { name: 'a 401 with an empty body', route: { status: 401, body: '' }, title: 'Something went wrong', code: 'unknown',
    msg: 'HTTP 401' },
  { name: 'the phone refusing its layout', fault: 'get-icon-state', title: "Couldn't read your home screen",
    code: 'layout_read' },
];

for (const { name, route, fault, title, code, msg } of failures) {
  test(`a failed load (${name}) shows the banner and logs the error`, async () => {
    const page = await rig.newPage();
    await openEditor(page);
    if (route) await page.route('**/api/layout', (r) => r.fulfill(route));
    if (fault) await rig.host.setFault(fault);
    await load(page);
    const shown = await inPage(page, ({ shell }) => ({
      banner: !document.getElementById('error-banner').classList.contains('hidden'),
      info: document.getElementById('error-banner').classList.contains('info-banner'),
      title: document.getElementById('error-banner-title').textContent,
      logged: shell.errorLog.entries.at(-1),
      editorShown: !document.getElementById('editor').classList.contains('hidden'),
      placeholder: !document.getElementById('empty-placeholder').classList.contains('hidden'),
    }));
    assert.equal(shown.banner && !shown.info, true);
    assert.equal(shown.title, title);
    assert.equal(shown.logged.operation, 'load_layout');
    if (code) assert.equal(shown.logged.code, code);
    if (msg) assert.equal(shown.logged.msg, msg);
    assert.equal(shown.editorShown && shown.placeholder, true);
    if (name === 'an HTML 502 page') await screenshot(page, 'error-banner');
  });
}

test('a failed load keeps the edited layout on screen', async () => {
  const page = await rig.newPage();
  await openEditor(page);
  await load(page);
  await page.click('.add-page-screen');
  await rig.host.setFault('springboard');
  await load(page);
  const kept = await inPage(page, ({ store }) => ({ pages: store.raw.length - 1, undo: store.undoDepth,
    drawn: document.getElementById('pages-row').querySelectorAll('.phone-screen[data-zone="page"]').length,
    editor: !document.getElementById('editor').classList.contains('hidden') }));
  assert.deepEqual(kept, { pages: 2, undo: 1, drawn: 2, editor: true });
});

test('the banner hides 10 seconds after the last message, and info turns into error', async () => {
  const page = await rig.newPage();
  await page.clock.install();
  await page.reload();
  const banner = (call) => page.evaluate(async (call) => (await import('/banner.js'))[call.name](...call.args), call);
  await banner({ name: 'showInfo', args: ['Title', 'Body'] });
  await page.clock.runFor(6_000);
  await banner({ name: 'showError', args: [{ code: 'no_device' }] });
  await page.clock.runFor(6_000);
  const during = await page.evaluate(() => [document.getElementById('error-banner').classList.contains('hidden'),
    document.getElementById('error-banner').classList.contains('info-banner'), document.getElementById('error-banner-title').textContent]);
  assert.deepEqual(during, [false, false, 'No device connected']);
  await page.clock.runFor(4_100);
  assert.equal(await page.evaluate(() => document.getElementById('error-banner').classList.contains('hidden')), true);
});

test('the feedback mail carries the device, the version and the five newest errors', async () => {
  const page = await rig.newPage();
  await openEditor(page);
  await page.waitForFunction(() => document.getElementById('status-text').textContent.endsWith(' connected'));
  await page.click('#btn-feedback');
  await inPage(page, ({ shell }) => {
    for (let i = 0; i < 51; i++) shell.logError('load_layout', Object.assign(new Error('failure ' + i), { code: 'device_comm' }));
    window.dispatchEvent(new ErrorEvent('error', { message: 'uncaught boom' }));
  });
  assert.equal(await inPage(page, ({ shell }) => shell.errorLog.entries.length), 50);
  await page.click('#btn-feedback');
  let urls = [];
  for (let i = 0; i < 50 && urls.length < 2; i++) {
    urls = await rig.host.openedUrls();
    await new Promise((r) => setTimeout(r, 100));
  }
  const [empty, full] = urls.map((url) => {
    const match = /^mailto:([^?]+)\?subject=([^&]*)&body=(.*)$/s.exec(url);
    return { to: match[1], subject: decodeURIComponent(match[2]), body: decodeURIComponent(match[3]) };
  });
  assert.equal(empty.subject, 'Gridlark Feedback');
  assert.match(empty.to, /@/);
  const platform = await page.evaluate(() => navigator.platform);
  assert.equal(empty.body, ['Hi Gridlark team,', '', '[Describe what happened or your suggestion here]', '',
    '[Attach screenshots of the issue or suggestion]', '', '--- Device Info (auto-filled) ---',
    'Device: Gridlark Demo iPhone connected', 'App version: 0.7.0', 'Platform: ' + platform, ''].join('\n'));
  const lines = full.body.split('\n');
  const recent = lines.slice(lines.indexOf('Recent errors:') + 1);
  assert.equal(recent.length, 5);
  assert.match(recent[0], /: \[load_layout\] device_comm failure 47$/);
  assert.match(recent[4], /: \[-\]  uncaught boom$/);
});

const hostile = '<img src=x onerror="window.__pwned=1">';

test('names from the phone are shown as text, never as markup', async () => {
  await rig.host.setLayout([
    [{ displayName: hostile, bundleIdentifier: 'com.example.dock' }],
    [
      { displayName: hostile, bundleIdentifier: 'com.example.a' },
      { listType: 'folder', displayName: hostile, iconLists: [[{ displayName: 'In', bundleIdentifier: 'com.example.b' }]] },
      { gridSize: 'small', containerBundleIdentifier: 'com.example.<b>bold</b>' },
    ],
  ]);
  await rig.host.setPhones([{ name: hostile }]);
  const page = await rig.newPage();
  await openEditor(page);
  await load(page);
  await page.click('.grid-item.folder');
  const result = await page.evaluate(() => ({
    pwned: window.__pwned === 1,
    injected: document.querySelectorAll('img[src="x"], b').length,
    labels: [...document.querySelectorAll('#pages-row .item-label')].map((l) => l.textContent),
    status: document.getElementById('status-text').textContent,
    folderName: document.getElementById('folder-name').textContent,
  }));
  assert.equal(result.pwned, false);
  assert.equal(result.injected, 0);
  assert.deepEqual(result.labels.slice(0, 2), [hostile, hostile]);
  assert.equal(result.status, hostile + ' connected');
  assert.equal(result.folderName, hostile);
  assert.deepEqual(page.errors, []);
});

test('odd layouts draw without a script error', async () => {
  await rig.host.setLayout([
    ['a text entry', null, { displayName: 'Dock app', bundleIdentifier: 'com.example.d' }],
    ['text', null, { gridSize: 'gigantic' }, { listType: 'folder', displayName: 'No pages' },
      { unknownField: { nested: true } }, { gridSize: 'small', elements: [null, 'x', {}] }],
    [],
  ]);
  const page = await rig.newPage();
  await openEditor(page);
  await load(page);
  const summary = await drawnSummary(page);
  assert.equal(summary.pages, 2);
  assert.deepEqual(summary.cellsPerPage, [24, 24]);
  assert.deepEqual(page.errors, []);
  assert.equal(await inPage(page, ({ shell }) => shell.errorLog.entries.length), 0);
  await screenshot(page, 'editor-odd-layout');
});

test('a layout with only a dock shows just the "+ Add Page" screen', async () => {
  await rig.host.setLayout([[{ displayName: 'Dock app', bundleIdentifier: 'com.example.d' }]]);
  const page = await rig.newPage();
  await openEditor(page);
  await load(page);
  const summary = await drawnSummary(page);
  assert.deepEqual([summary.pages, summary.addPage], [0, true]);
  await page.click('.add-page-screen');
  assert.equal(await inPage(page, ({ store }) => store.raw.length - 1), 1);
});

test('the privacy window names this computer and the data folder, and closes', async () => {
  const page = await rig.newPage();
  await openEditor(page);
  await page.click('#btn-privacy');
  await page.click('.privacy-details summary');
  const text = await page.evaluate(() => document.getElementById('privacy-modal').textContent.replace(/\s+/g, ' '));
  assert.match(text, /Your data stays on your computer and your iPhone\./);
  assert.match(text, /Backups stored locally in ~\/\.config\/com\.quillmoss\.tilebay/);
  await screenshot(page, 'privacy-window');
  await page.mouse.click(5, 5);
  assert.equal(await page.evaluate(() => document.getElementById('privacy-modal').classList.contains('hidden')), true);
});

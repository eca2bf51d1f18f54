// The editor in WebKitGTK, the engine of the app window: it reaches the editor, draws the full
// home screen without a script error. (WebDriver's pointer actions do not start the engine's
// drag and drop; real drags in the app window are tests/main/app_window_drag.py.)
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { startHost } from './support/rig.mjs';
import { startWebKit } from './support/webkit.mjs';

let host;
let webkit;
before(async () => {
  host = await startHost({ tokenInPage: true });
  webkit = await startWebKit();
});
after(async () => {
  await webkit?.close();
  await host?.stop();
});

const centre = (rect) => ({ x: rect.x + rect.width / 2, y: rect.y + rect.height / 2 });

async function waitFor(what, predicate, timeoutMs = 30_000) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    if (await webkit.execute(predicate)) return;
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
  assert.fail('timed out waiting for ' + what);
}

test('the page reaches the editor and draws the simulated phone', async () => {
  await host.setLayout('large');
  await webkit.open();
  await waitFor('the phone', () => !document.getElementById('btn-onboarding-read').disabled);
  await webkit.click(centre(await webkit.rect('#btn-onboarding-read')));
  await waitFor('the editor', () => !document.getElementById('btn-refresh').disabled);
  await webkit.click(centre(await webkit.rect('#btn-refresh')));
  await waitFor('the layout', () => !document.getElementById('pages-row').classList.contains('hidden'));
  const drawn = await webkit.execute(async () => ({
    pages: document.getElementById('pages-row').querySelectorAll('.phone-screen[data-zone="page"]').length,
    icons: document.getElementById('pages-row').querySelectorAll('img').length,
    errors: (await import('/shell.js')).errorLog.entries.length,
  }));
  assert.equal(drawn.pages, 15);
  assert.ok(drawn.icons > 200, JSON.stringify(drawn));
  assert.equal(drawn.errors, 0);
  await webkit.screenshot('webkit-editor');
});

// WebDriver's key values.
const KEY = { tab: '\uE004', enter: '\uE007', space: '\uE00D', right: '\uE014' };

test('by keys alone: Tab to a tile, Space, an arrow, Space, then Apply', async () => {
  const small = [[{ displayName: 'Phone', bundleIdentifier: 'com.example.phone' }],
    ['Maps', 'Mail', 'Notes'].map((name) => ({ displayName: name, bundleIdentifier: 'com.example.' + name.toLowerCase() }))];
  await host.setLayout(small);
  await webkit.open();
  await waitFor('the phone', () => !document.getElementById('btn-onboarding-read').disabled);
  await webkit.click(centre(await webkit.rect('#btn-onboarding-read')));
  await waitFor('the editor', () => !document.getElementById('btn-refresh').disabled);
  await webkit.click(centre(await webkit.rect('#btn-refresh')));
  await waitFor('the layout', () => document.querySelector('#pages-row .grid-item') !== null);
  const focusedIs = (selector) => webkit.execute((s) => document.activeElement?.matches(s) ?? false, selector);
  const tabTo = async (selector) => {
    for (let i = 0; i < 80 && !(await focusedIs(selector)); i++) await webkit.keys([KEY.tab]);
    assert.ok(await focusedIs(selector), 'Tab reached ' + selector);
  };
  await tabTo('#pages-row .grid-item[data-page-idx="0"][data-item-idx="0"]');
  await webkit.keys([KEY.space, KEY.right]);
  await webkit.screenshot('webkit-keyboard-move');
  await webkit.keys([KEY.space]);
  const said = await webkit.execute(() => document.getElementById('announcer').textContent.trim());
  assert.equal(said, 'Maps moved to Page 1, row 1, column 2');
  await tabTo('#btn-apply');
  await webkit.keys([KEY.enter]);
  for (let i = 0; i < 100 && !(await host.applied()); i++) await new Promise((resolve) => setTimeout(resolve, 200));
  const applied = await host.applied();
  assert.deepEqual(applied[1].map((app) => app.displayName), ['Mail', 'Maps', 'Notes']);
});

// The WebKit harness itself: MiniBrowser (the app window's engine) loads the page from the host
// with the token, the page's requests see the control state, and pointer actions reach the page.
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

test('the page runs in WebKit with the token, and pointer actions reach it', async () => {
  await host.setPhones([]);
  await webkit.open();
  assert.equal(await webkit.execute(() => window.__GL_AUTH_TOKEN), host.token);
  const device = await webkit.execute(async () => {
    const response = await fetch('/api/device', { headers: { Authorization: `Bearer ${window.__GL_AUTH_TOKEN}` } });
    return response.json();
  });
  assert.equal(device.connected, false);

  await webkit.execute(() => {
    window.__seen = [];
    for (const type of ['pointerdown', 'pointermove', 'pointerup'])
      document.addEventListener(type, e => window.__seen.push([e.type, e.clientX, e.clientY]));
  });
  await webkit.drag({ x: 100, y: 100 }, { x: 300, y: 160 }, { steps: 5 });
  const seen = await webkit.execute(() => window.__seen);
  const down = seen.findIndex(([type]) => type === 'pointerdown');
  assert.deepEqual(seen[down], ['pointerdown', 100, 100], JSON.stringify(seen));
  assert.deepEqual(seen.at(-1), ['pointerup', 300, 160], JSON.stringify(seen));
  assert.ok(seen.slice(down).filter(([type]) => type === 'pointermove').length >= 5, JSON.stringify(seen));

  await webkit.screenshot('webkit_smoke');
});

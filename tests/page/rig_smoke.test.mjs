// The rig itself: the host serves the page, chromium loads it with the token, and the page's
// own requests see the world the control API sets up.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { DEMO_PHONE, screenshot, useRig } from './support/rig.mjs';

const rig = useRig();

const deviceFromPage = page => page.evaluate(async () => {
  const response = await fetch('/api/device', { headers: { Authorization: `Bearer ${window.__GL_AUTH_TOKEN}` } });
  return { status: response.status, body: await response.json() };
});

test('the page loads with the token and sees the phones the control API plugs in', async () => {
  const page = await rig.newPage();
  assert.equal(await page.evaluate(() => window.__GL_AUTH_TOKEN), rig.host.token);

  await rig.host.setPhones([]);
  const none = await deviceFromPage(page);
  assert.equal(none.status, 200);
  assert.equal(none.body.connected, false);

  await rig.host.setPhones([{ name: DEMO_PHONE, trusted: true }]);
  const one = await deviceFromPage(page);
  assert.equal(one.status, 200);
  assert.equal(one.body.connected, true);
  assert.equal(one.body.name, DEMO_PHONE);

  await screenshot(page, 'rig_smoke');
  assert.deepEqual(page.errors, []);
});

// The update banner: one check 5 s after load, silent unless an update is offered, the version
// shown as text, and an install that can fail and be tried again.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { PAGE_URL, useRig } from './support/rig.mjs';
import { inPage, scriptErrors } from './support/editor.mjs';

const rig = useRig();

// Opens the page on a fake clock and lets the check's 5 seconds pass; answers the status seen.
async function openAfterCheck() {
  const page = await rig.newPage({ open: false });
  await page.clock.install();
  page.statusChecks = 0;
  page.on('request', request => { if (request.url().endsWith('/api/update/status')) page.statusChecks += 1; });
  await page.goto(PAGE_URL);
  const answer = page.waitForResponse(response => response.url().endsWith('/api/update/status'));
  await page.clock.runFor(5_000);
  await answer;
  return page;
}

test('an offered update shows its version as text above everything', async () => {
  const version = '1.2.3<img src=x onerror="window.hacked=1">';
  await rig.host.setUpdate({ status: { status: 'Available', version, body: 'notes' } });
  const page = await openAfterCheck();
  const banner = page.locator('#update-banner');
  await banner.waitFor();

  assert.equal(await page.locator('#update-banner-text').textContent(), `Version ${version} is available`);
  assert.equal(await banner.locator('img').count(), 0);
  assert.equal(await page.evaluate(() => document.body.firstElementChild.id), 'update-banner');
  assert.equal(await page.locator('#btn-update-install').textContent(), 'Update & Restart');
  assert.equal(await page.locator('#update-banner').isVisible(), true);

  await page.click('#btn-update-dismiss');
  assert.equal(await banner.count(), 0);
  await page.clock.runFor(60_000);
  assert.equal(await banner.count(), 0);
  assert.equal(page.statusChecks, 1);
  assert.equal(await page.evaluate(() => window.hacked), undefined);
  assert.deepEqual(scriptErrors(page), []);
});

test('every other status shows nothing and is not asked again', async () => {
  for (const status of ['UpToDate', 'Error', 'Idle', 'Checking']) {
    await rig.host.setUpdate({ status: { status } });
    const page = await openAfterCheck();
    await page.clock.runFor(60_000);
    assert.equal(await page.locator('#update-banner').count(), 0, status);
    assert.equal(page.statusChecks, 1, status);
    assert.equal(await page.locator('#error-banner').isVisible(), false, status);
    await page.context().close();
  }
});

test('a refused install says it failed in the server\'s words, a bare failure the general text, and the button tries again', async () => {
  const refusal = "Updates come through the system's package manager";
  const failed = 'Update failed: ' + refusal;
  await rig.host.setUpdate({ status: { status: 'Available', version: '1.2.3' }, installError: refusal });
  const page = await openAfterCheck();
  const text = page.locator('#update-banner-text');
  const install = page.locator('#btn-update-install');
  await install.click();
  await page.waitForFunction(words => document.getElementById('update-banner-text').textContent === words, failed);
  assert.equal(await install.isEnabled(), true);

  await page.route('**/api/update/install', route => route.fulfill({ status: 502, contentType: 'text/html', body: '<h1>Bad Gateway</h1>' }));
  await install.click();
  await page.waitForFunction(() => document.getElementById('update-banner-text').textContent === 'Update failed. Try again later.');
  await page.unroute('**/api/update/install');
  assert.equal(await install.isEnabled(), true);
  assert.equal(await page.locator('#error-banner').isVisible(), false);
  assert.equal(await inPage(page, m => m.shell.errorLog.entries.length), 0);

  await rig.host.setUpdate({ installError: null });
  await install.click();
  await page.waitForFunction(() => document.getElementById('update-banner-text').textContent === 'Update installed — restarting...');
  assert.equal(await text.textContent(), 'Update installed — restarting...');
  assert.equal(await rig.host.installRequests(), 2);
  assert.deepEqual(scriptErrors(page), []);
});

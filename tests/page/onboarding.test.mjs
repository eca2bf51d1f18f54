// The start screen and the switch into the editor and back, against the app's server and a
// simulated phone.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useRig, screenshot, DEMO_PHONE } from './support/rig.mjs';
import { inPage } from './support/editor.mjs';

const rig = useRig();

async function onboardingState(page) {
  return page.evaluate(() => ({
    dot: ['connected', 'warning', 'disconnected'].find((c) => document.getElementById('onboarding-dot').classList.contains(c)),
    text: document.getElementById('onboarding-status-text').textContent,
    button: document.getElementById('onboarding-btn-text').textContent,
    enabled: !document.getElementById('btn-onboarding-read').disabled,
    connectDone: document.getElementById('step-connect').classList.contains('done'),
    trustDone: document.getElementById('step-trust').classList.contains('done'),
    trustHelp: !document.getElementById('trust-help').classList.contains('hidden'),
  }));
}

const states = [
  { name: 'no phone', phones: [], want: { dot: 'disconnected', text: 'No iPhone detected — plug in your iPhone',
    button: 'Waiting for iPhone...', enabled: false, connectDone: false, trustDone: false, trustHelp: false } },
  { name: 'an untrusted phone', phones: [{ trusted: false }], want: { dot: 'warning',
    text: 'iPhone detected — tap "Trust" on your phone and enter your passcode', button: 'Waiting for trust...',
    enabled: false, connectDone: true, trustDone: false, trustHelp: true } },
  { name: 'one trusted phone', phones: [{}], want: { dot: 'connected', text: 'iPhone connected',
    button: 'Go to the editor', enabled: true, connectDone: true, trustDone: true, trustHelp: false } },
  { name: 'two trusted phones', phones: [{}, { name: 'Second iPhone' }], want: { dot: 'connected',
    text: '2 iPhones connected — choose the one to edit', button: 'Go to the editor', enabled: true,
    connectDone: true, trustDone: true, trustHelp: false } },
];

for (const { name, phones, want } of states) {
  test(`onboarding with ${name}`, async () => {
    await rig.host.setPhones(phones);
    const page = await rig.newPage();
    await page.waitForFunction((text) => document.getElementById('onboarding-status-text').textContent === text, want.text);
    assert.deepEqual(await onboardingState(page), want);
    await screenshot(page, 'onboarding-' + name.replaceAll(' ', '-'));
    assert.deepEqual(page.errors, []);
  });
}

test('a phone plugged in while waiting is found by the next check', async () => {
  await rig.host.setPhones([]);
  const page = await rig.newPage();
  await page.waitForFunction(() => document.getElementById('onboarding-status-text').textContent.startsWith('No iPhone'));
  await rig.host.setPhones([{}]);
  await page.waitForFunction(() => !document.getElementById('btn-onboarding-read').disabled, null, { timeout: 10_000 });
});

test('entering the editor, loading, leaving with Disconnect and coming back', async () => {
  const page = await rig.newPage();
  await page.click('#btn-onboarding-read');
  await page.waitForFunction((name) => document.getElementById('status-text').textContent === name + ' connected', DEMO_PHONE);
  const entered = await page.evaluate(() => ({
    onboardingHidden: document.getElementById('onboarding').classList.contains('hidden'),
    placeholder: !document.getElementById('empty-placeholder').classList.contains('hidden'),
    pagesHidden: document.getElementById('pages-row').classList.contains('hidden'),
    apply: document.getElementById('btn-apply').disabled,
    hint: !document.getElementById('hint-bar').classList.contains('hidden'),
    notice: !document.getElementById('push-info-banner').classList.contains('hidden'),
    wiggle: document.getElementById('btn-refresh').classList.contains('wiggle'),
  }));
  assert.deepEqual(entered, { onboardingHidden: true, placeholder: true, pagesHidden: true, apply: true, hint: true,
    notice: true, wiggle: true });
  await screenshot(page, 'editor-empty');

  await page.click('#hint-dismiss');
  await page.click('#btn-refresh');
  await page.waitForFunction(() => !document.getElementById('pages-row').classList.contains('hidden'));
  await page.click('.add-page-screen');
  assert.equal(await page.evaluate(() => localStorage.getItem('hintDismissed')), '1');

  await page.click('#btn-eject');
  const left = await page.evaluate(() => ({
    onboarding: !document.getElementById('onboarding').classList.contains('hidden'),
    app: document.getElementById('app').classList.contains('hidden'),
    keys: [localStorage.getItem('hintDismissed'), localStorage.getItem('pushLimitationsAcked')],
  }));
  assert.deepEqual(left, { onboarding: true, app: true, keys: [null, null] });

  await page.waitForFunction(() => !document.getElementById('btn-onboarding-read').disabled);
  await page.click('#btn-onboarding-read');
  const back = await page.evaluate(() => ({
    pages: document.getElementById('pages-row').querySelectorAll('.phone-screen[data-zone="page"]').length,
    undo: !document.getElementById('btn-undo').disabled,
    hint: !document.getElementById('hint-bar').classList.contains('hidden'),
  }));
  assert.deepEqual(back, { pages: 2, undo: true, hint: true });
  assert.deepEqual(page.errors, []);
});

test('unplugging in the editor shows the notice and disables Load and Apply; plugging back says so', async () => {
  const page = await rig.newPage();
  await page.click('#btn-onboarding-read');
  await page.click('#btn-refresh');
  await page.waitForFunction(() => !document.getElementById('btn-apply').disabled);
  await rig.host.setPhones([]);
  await inPage(page, m => m.device.checkDevice());
  const gone = await page.evaluate(() => ({
    notice: document.getElementById('disconnect-banner').classList.contains('hidden') ? null
      : document.getElementById('disconnect-banner').querySelector('.banner-text').textContent,
    apply: document.getElementById('btn-apply').disabled, load: document.getElementById('btn-refresh').disabled, status: document.getElementById('status-text').textContent,
  }));
  assert.deepEqual(gone, { notice: 'iPhone disconnected. Reconnect your device to load or apply changes.',
    apply: true, load: true, status: 'No iPhone detected' });
  await screenshot(page, 'editor-disconnected');

  await rig.host.setPhones([{}]);
  await inPage(page, m => m.device.checkDevice());
  const back = await page.evaluate(() => ({
    text: document.getElementById('disconnect-banner').querySelector('.banner-text').textContent,
    reconnected: document.getElementById('disconnect-banner').classList.contains('reconnected'),
    apply: document.getElementById('btn-apply').disabled,
  }));
  assert.deepEqual(back, { text: 'iPhone reconnected.', reconnected: true, apply: false });
  await page.waitForFunction(() => document.getElementById('disconnect-banner').classList.contains('hidden'), null, { timeout: 5_000 });
});

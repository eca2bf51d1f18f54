// The start screen and the switch into the editor and back, against the app's server and a
// simulated phone.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useRig, screenshot, DEMO_PHONE } from './support/rig.mjs';

const rig = useRig();

async function onboardingState(page) {
  return page.evaluate(() => ({
    dot: ['connected', 'warning', 'disconnected'].find((c) => el['onboarding-dot'].classList.contains(c)),
    text: el['onboarding-status-text'].textContent,
    button: el['onboarding-btn-text'].textContent,
    enabled: !el['btn-onboarding-read'].disabled,
    connectDone: el['step-connect'].classList.contains('done'),
    trustDone: el['step-trust'].classList.contains('done'),
    trustHelp: !el['trust-help'].classList.contains('hidden'),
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
  { name: 'two trusted phones', phones: [{}, { name: 'Second iPhone' }], want: { dot: 'warning',
    text: 'iPhone connected (2 devices detected — unplug others)', button: 'Go to the editor', enabled: true,
    connectDone: true, trustDone: true, trustHelp: false } },
];

for (const { name, phones, want } of states) {
  test(`onboarding with ${name}`, async () => {
    await rig.host.setPhones(phones);
    const page = await rig.newPage();
    await page.waitForFunction((text) => el['onboarding-status-text'].textContent === text, want.text);
    assert.deepEqual(await onboardingState(page), want);
    await screenshot(page, 'onboarding-' + name.replaceAll(' ', '-'));
    assert.deepEqual(page.errors, []);
  });
}

test('a phone plugged in while waiting is found by the next check', async () => {
  await rig.host.setPhones([]);
  const page = await rig.newPage();
  await page.waitForFunction(() => el['onboarding-status-text'].textContent.startsWith('No iPhone'));
  await rig.host.setPhones([{}]);
  await page.waitForFunction(() => !el['btn-onboarding-read'].disabled, null, { timeout: 10_000 });
});

test('entering the editor, loading, leaving with Disconnect and coming back', async () => {
  const page = await rig.newPage();
  await page.click('#btn-onboarding-read');
  await page.waitForFunction((name) => el['status-text'].textContent === name + ' connected', DEMO_PHONE);
  const entered = await page.evaluate(() => ({
    onboardingHidden: el.onboarding.classList.contains('hidden'),
    placeholder: !el['empty-placeholder'].classList.contains('hidden'),
    pagesHidden: el['pages-row'].classList.contains('hidden'),
    apply: el['btn-apply'].disabled,
    hint: !el['hint-bar'].classList.contains('hidden'),
    notice: !el['push-info-banner'].classList.contains('hidden'),
    wiggle: el['btn-refresh'].classList.contains('wiggle'),
  }));
  assert.deepEqual(entered, { onboardingHidden: true, placeholder: true, pagesHidden: true, apply: true, hint: true,
    notice: true, wiggle: true });
  await screenshot(page, 'editor-empty');

  await page.click('#hint-dismiss');
  await page.click('#btn-refresh');
  await page.waitForFunction(() => layout && !el['pages-row'].classList.contains('hidden'));
  await page.evaluate(() => addPage());
  assert.equal(await page.evaluate(() => localStorage.getItem('hintDismissed')), '1');

  await page.click('#btn-eject');
  const left = await page.evaluate(() => ({
    onboarding: !el.onboarding.classList.contains('hidden'),
    app: el.app.classList.contains('hidden'),
    keys: [localStorage.getItem('hintDismissed'), localStorage.getItem('pushLimitationsAcked')],
  }));
  assert.deepEqual(left, { onboarding: true, app: true, keys: [null, null] });

  await page.waitForFunction(() => !el['btn-onboarding-read'].disabled);
  await page.click('#btn-onboarding-read');
  const back = await page.evaluate(() => ({
    pages: el['pages-row'].querySelectorAll('.phone-screen[data-zone="page"]').length,
    undo: undoStack.length,
    hint: !el['hint-bar'].classList.contains('hidden'),
  }));
  assert.deepEqual(back, { pages: 2, undo: 1, hint: true });
  assert.deepEqual(page.errors, []);
});

test('unplugging in the editor shows the notice and disables Load and Apply; plugging back says so', async () => {
  const page = await rig.newPage();
  await page.click('#btn-onboarding-read');
  await page.click('#btn-refresh');
  await page.waitForFunction(() => layout !== null && !el['btn-apply'].disabled);
  await rig.host.setPhones([]);
  await page.evaluate(() => checkDevice());
  const gone = await page.evaluate(() => ({
    notice: el['disconnect-banner'].classList.contains('hidden') ? null
      : el['disconnect-banner'].querySelector('.banner-text').textContent,
    apply: el['btn-apply'].disabled, load: el['btn-refresh'].disabled, status: el['status-text'].textContent,
  }));
  assert.deepEqual(gone, { notice: 'iPhone disconnected. Reconnect your device to load or apply changes.',
    apply: true, load: true, status: 'No iPhone detected' });
  await screenshot(page, 'editor-disconnected');

  await rig.host.setPhones([{}]);
  await page.evaluate(() => checkDevice());
  const back = await page.evaluate(() => ({
    text: el['disconnect-banner'].querySelector('.banner-text').textContent,
    reconnected: el['disconnect-banner'].classList.contains('reconnected'),
    apply: el['btn-apply'].disabled,
  }));
  assert.deepEqual(back, { text: 'iPhone reconnected.', reconnected: true, apply: false });
  await page.waitForFunction(() => el['disconnect-banner'].classList.contains('hidden'), null, { timeout: 5_000 });
});

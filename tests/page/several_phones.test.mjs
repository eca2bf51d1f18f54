// Two phones with home screens of their own: the picker, loading and applying the chosen one only,
// switching with unapplied edits, and another phone's backup opened fitted with its notice.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { screenshot, useRig } from './support/rig.mjs';
import { editorRaw, enterEditor, inPage, scriptErrors } from './support/editor.mjs';

const rig = useRig();

// The host gives the phone plugged in at position i the UDID ending in 'A' + i.
const ADA = '00008110-0019544A0C38801A';
const MIA = '00008110-0019544A0C38801B';

async function plugTwoPhones() {
  await rig.host.setPhones([{ name: "Ada's iPhone", demo: 0 }, { name: "Mia's iPhone", demo: 1 }]);
}

const phoneRaw = async (udid) => (await (await rig.host.api('/api/layout?udid=' + udid)).json()).raw;

const names = (raw) => JSON.stringify(raw).match(/"displayName":"[^"]*"/g) || [];

async function loadChosen(page) {
  await page.click('#btn-refresh');
  await page.locator('#pages-row').waitFor({ state: 'visible' });
  await page.waitForFunction(() => !document.querySelector('#loading:not(.hidden)'));
}

test('the picker names each phone; the chosen one is loaded and is the only one applied to', async () => {
  await plugTwoPhones();
  const adaBefore = await phoneRaw(ADA);
  const page = await rig.newPage();
  await page.locator('#onboarding #device-picker').waitFor({ state: 'visible' });
  assert.deepEqual(await page.$$eval('#device-picker option', (options) => options.map((o) => [o.value, o.textContent])),
    [[ADA, "Ada's iPhone"], [MIA, "Mia's iPhone"]]);
  assert.equal(await page.textContent('#onboarding-status-text'), '2 iPhones connected — choose the one to edit');
  await page.selectOption('#device-picker', MIA);
  await enterEditor(page);
  await page.locator('.app-header #device-picker').waitFor({ state: 'visible' });
  await loadChosen(page);
  await page.waitForFunction(() => document.querySelector('#status-text').textContent.startsWith("Mia's iPhone"));
  const mias = await editorRaw(page);
  assert.ok(names(mias).includes('"displayName":"Tides 2"'), 'Mia\'s own app is shown');

  await inPage(page, (m) => m.store.edit((raw) => m.edits.swapPages(raw, 0, 1)));
  await page.click('#btn-apply');
  await page.waitForFunction(() => document.querySelector('#btn-apply').textContent === 'Apply to iPhone');
  const applied = await phoneRaw(MIA);
  assert.deepEqual(applied[1], mias[2]);
  assert.deepEqual(await phoneRaw(ADA), adaBefore);
  await screenshot(page, 'several-phones-editor');
  assert.deepEqual(scriptErrors(page), []);
});

test('switching phones with unapplied edits asks first', async () => {
  await plugTwoPhones();
  const page = await rig.newPage();
  await enterEditor(page);
  await loadChosen(page);
  await inPage(page, (m) => m.store.edit((raw) => m.edits.swapPages(raw, 0, 1)));
  const edited = await editorRaw(page);

  page.once('dialog', (dialog) => dialog.dismiss());
  await page.selectOption('#device-picker', MIA);
  await page.waitForFunction((ada) => document.querySelector('#device-picker').value === ada, ADA);
  assert.deepEqual(await editorRaw(page), edited);

  page.once('dialog', (dialog) => dialog.accept());
  await page.selectOption('#device-picker', MIA);
  await page.waitForFunction(async () => {
    const { store } = await import('/main.js');
    return JSON.stringify(store.raw).includes('Tides 2');
  });
  assert.deepEqual(scriptErrors(page), []);
});

test("another phone's backup opens fitted to the chosen phone, with what was left out, and applies", async () => {
  await plugTwoPhones();
  await phoneRaw(ADA);  // Ada's backups: "original" and "read"
  const page = await rig.newPage();
  await page.selectOption('#device-picker', MIA);
  await enterEditor(page);
  await page.click('#btn-backups');
  const header = page.locator('#backups-list .other-phone-header');
  await header.waitFor();
  assert.equal(await header.textContent(), "▶Ada's iPhone(2)");
  await header.click();
  await page.locator('#backups-list .backup-open-fitted').first().click();
  await page.locator('#fit-notice').waitFor({ state: 'visible' });

  const lines = await page.$$eval('#fit-notice-list li', (items) => items.map((item) => item.textContent));
  assert.match(lines[0], /^\d+ apps of this layout are not on Mia's iPhone and will be left out: \w/);
  assert.match(lines[1], /^5 apps of Mia's iPhone that this layout does not place will be kept after its last page: Tides 2, /);
  await screenshot(page, 'several-phones-fit-notice');

  const fitted = await editorRaw(page);
  await page.click('#btn-apply');
  await page.waitForFunction(() => document.querySelector('#btn-apply').textContent === 'Apply to iPhone');
  assert.deepEqual(await phoneRaw(MIA), fitted);
  assert.equal(await page.locator('#apply-result').isVisible(), false);  // the phone shows what was sent
  assert.equal(await page.locator('#fit-notice').isVisible(), false);
  assert.deepEqual(scriptErrors(page), []);
});

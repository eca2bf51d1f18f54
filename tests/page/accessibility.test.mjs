// axe-core finds no WCAG 2.2 A or AA violation on each screen of the page: onboarding, the
// editor on the 15-page home screen, the folder window, the backups panel, the changes list and
// the conflict dialog.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { useRig, screenshot } from './support/rig.mjs';
import { wcagViolations } from './support/axe.mjs';
import { app, folder, inPage, openEditor, scriptErrors } from './support/editor.mjs';

const rig = useRig();

async function assertClean(page, screen) {
  await screenshot(page, 'a11y-' + screen);
  assert.deepEqual(await wcagViolations(page), [], screen);
}

test('onboarding, waiting and with a phone', async () => {
  await rig.host.setPhones([]);
  const page = await rig.newPage();
  await page.locator('#onboarding-status-text').waitFor();
  await assertClean(page, 'onboarding-empty');
  await rig.host.setPhones([{}]);
  await page.waitForFunction(() => !document.getElementById('btn-onboarding-read').disabled);
  await assertClean(page, 'onboarding-ready');
});

test('the editor on the 15-page home screen, its folder window and the changes list', async () => {
  await rig.host.setLayout('large');
  const page = await openEditor(rig);
  await assertClean(page, 'editor-15-pages');

  await page.locator('#pages-row .grid-item.folder').first().click();
  await page.locator('#folder-modal').waitFor({ state: 'visible' });
  await assertClean(page, 'folder-window');
  await page.keyboard.press('Escape');

  await page.locator('#pages-row .grid-item[data-page-idx="0"][data-item-idx="0"]').focus();
  await page.keyboard.press('Shift+F10');
  await page.locator('#move-menu').waitFor({ state: 'visible' });
  await assertClean(page, 'move-menu');
  await page.keyboard.press('End');
  await page.keyboard.press('Enter');

  await page.click('#btn-changes');
  await page.locator('#changes-menu').waitFor({ state: 'visible' });
  await assertClean(page, 'changes-list');
  assert.deepEqual(scriptErrors(page), []);
});

test('the backups panel', async () => {
  const page = await openEditor(rig, [[app('Phone')], [app('Maps'), folder('Work', [app('Notes')])]]);
  await page.click('#btn-backups');
  await page.locator('#backups-list .backup-row').first().waitFor();
  await assertClean(page, 'backups-panel');
});

test('the conflict dialog', async () => {
  await rig.host.setLayout([[app('Phone')], [app('Maps'), app('Notes')]]);
  await rig.host.setPhoneChanges({ afterRead: 'app-installed', onWrite: null });
  const page = await openEditor(rig);
  await inPage(page, ({ store, edits }) => store.edit(raw => edits.moveItem(raw, { zone: 'page', pageIdx: 0, itemIdx: 0 },
    { zone: 'page', pageIdx: 0, itemIdx: 2 })));
  await page.click('#btn-apply');
  await page.locator('#conflict-modal').waitFor({ state: 'visible' });
  await assertClean(page, 'conflict-dialog');
});

// The Backups panel over real backup files: day groups on a fixed clock, collapsing, restore
// with its "Active" mark, failed restores, the two-click clear; and odd list answers.
import assert from 'node:assert/strict';
import { mkdirSync, rmSync, utimesSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { DEMO_PHONE, PAGE_URL, useRig } from './support/rig.mjs';
import { app, editorRaw, enterEditor, inPage, openEditor, scriptErrors } from './support/editor.mjs';

const rig = useRig();

// Writes backup files of the demo phone; `when` is each file's modification time.
async function writeBackups(files) {
  const folder = join((await rig.host.paths()).backupsDir, DEMO_PHONE);
  mkdirSync(folder, { recursive: true });
  for (const { name, raw = [[], [app('Saved')]], text, when = new Date() } of files) {
    const path = join(folder, name);
    writeFileSync(path, text ?? JSON.stringify(raw));
    utimesSync(path, when, when);
  }
  return folder;
}

async function openBackups(page) {
  await page.click('#btn-backups');
  await page.locator('#backups-list .backup-row, #backups-list .backups-note:not(:text("Loading..."))').first().waitFor();
}

const groups = page => page.$$eval('#backups-list .backup-group-header', headers => headers.map(h => [
  h.querySelector('.backup-group-toggle').textContent,
  h.querySelector('.backup-group-label').textContent,
  h.querySelector('.backup-group-count').textContent,
]));

const rows = page => page.$$eval('#backups-list .backup-row', nodes => nodes.map(row => ({
  tags: [...row.querySelectorAll('.backup-tags > span')].map(tag => `${tag.className}:${tag.textContent}`),
  time: row.querySelector('.backup-time').textContent,
  button: row.querySelector('button').textContent,
  disabled: row.querySelector('button').disabled,
})));

test('backups group by day around a fixed clock; a collapsed group stays collapsed', async () => {
  const now = new Date(2026, 2, 18, 15, 0); // a Wednesday
  const at = (daysAgo, hour) => new Date(2026, 2, 18 - daysAgo, hour, 0);
  await writeBackups([
    { name: 'read-today.json', when: at(0, 9) },
    { name: 'applied-yesterday.json', when: at(1, 15) },
    { name: 'read-six-days.json', when: at(6, 16) },
    { name: 'read-seven-days-later.json', when: at(7, 16) },
    { name: 'read-seven-days-earlier.json', when: at(7, 14) },
    { name: 'original-eight-days.json', when: at(8, 16) },
  ]);
  const page = await rig.newPage({ open: false });
  await page.clock.setFixedTime(now);
  await page.goto(PAGE_URL);
  await enterEditor(page);
  await openBackups(page);

  assert.deepEqual(await groups(page), [
    ['▼', 'Today', '(1)'], ['▼', 'Yesterday', '(1)'], ['▼', 'Thursday', '(1)'], ['▼', 'Wednesday', '(1)'],
    ['▼', 'Older', '(2)'],
  ]);
  const drawn = await rows(page);
  assert.deepEqual(drawn[0].tags, ['backup-tag tag-read:Loaded from iPhone', `backup-device:${DEMO_PHONE}`]);
  assert.deepEqual(drawn[1].tags, ['backup-tag tag-applied:Applied to iPhone', `backup-device:${DEMO_PHONE}`]);
  assert.deepEqual(drawn[5].tags, ['backup-tag tag-original:Original layout', `backup-device:${DEMO_PHONE}`]);
  assert.match(drawn[0].time, /^9:00\sAM$/);
  assert.match(drawn[5].time, /^Mar 10 4:00\sPM$/);
  assert.deepEqual(drawn.map(row => row.button), ['Restore', 'Restore', 'Restore', 'Restore', 'Restore', 'Restore original']);

  // Collapsing redraws the list under the click; the panel stays open.
  await page.click('#backups-list .backup-group-header >> text=Today');
  assert.equal(await page.locator('#backups-menu').isVisible(), true);
  assert.deepEqual((await groups(page))[0], ['▶', 'Today', '(1)']);
  assert.equal((await rows(page)).length, 5);

  await page.click('#btn-backups');
  await openBackups(page);
  assert.deepEqual((await groups(page))[0], ['▶', 'Today', '(1)']);
  assert.equal((await rows(page)).length, 5);

  await page.click('#editor-content');
  assert.equal(await page.locator('#backups-menu').isVisible(), false);
  assert.deepEqual(scriptErrors(page), []);
});

test('a restored backup is drawn, marked Active, kept through apply and dropped by a load', async () => {
  const saved = [[app('Phone')], [app('Restored'), app('Other')]];
  await writeBackups([{ name: 'read-old.json', raw: saved, when: new Date(Date.now() - 60_000) }]);
  await rig.host.setLayout([[app('Phone')], [app('Current')]]);
  const page = await rig.newPage();
  await enterEditor(page);
  await openBackups(page);

  await page.click('#backups-list .backup-row button');
  await page.locator('#pages-row').waitFor({ state: 'visible' });

  assert.deepEqual(await editorRaw(page), saved);
  assert.equal(await page.locator('#backups-menu').isVisible(), false);
  assert.equal(await page.locator('#empty-placeholder').isVisible(), false);
  assert.deepEqual(await inPage(page, m => [m.store.source, m.store.backupFilename, m.store.undoDepth]),
    ['backup', 'read-old.json', 0]);
  await openBackups(page);
  const active = (await rows(page)).find(row => row.tags.includes('backup-active-tag:Active'));
  assert.deepEqual([active.button, active.disabled], ['Active', true]);
  await page.click('#btn-backups');

  // The click sets the button's first busy text at once; its own text returns after the read-back.
  await page.click('#btn-apply');
  await page.waitForFunction(() => document.getElementById('btn-apply').textContent === 'Apply to iPhone');
  assert.equal(await inPage(page, m => m.store.source), 'device');
  assert.deepEqual(await rig.host.applied(), saved);
  assert.equal(await page.locator('#error-banner-title').textContent(), 'Applying from backup');
  assert.equal(await inPage(page, m => m.store.backupFilename), 'read-old.json');

  await page.click('#btn-refresh');
  await page.waitForFunction(async () => (await import('/main.js')).store.backupFilename === null);
  await openBackups(page);
  assert.equal((await rows(page)).filter(row => row.button === 'Active').length, 0);
  assert.deepEqual(scriptErrors(page), []);
});

test('a damaged or missing backup shows its error and leaves the editor as it was', async () => {
  const folder = await writeBackups([
    { name: 'read-damaged.json', text: '{"not json', when: new Date(Date.now() - 60_000) },
    { name: 'read-gone.json', when: new Date(Date.now() - 120_000) },
  ]);
  const page = await rig.newPage();
  await enterEditor(page);
  // The second file goes away after the list showed it.
  const cases = [[0, 'Backup file is damaged', () => {}], [1, 'Backup not found', () => rmSync(join(folder, 'read-gone.json'))]];
  for (const [index, title, meanwhile] of cases) {
    await openBackups(page);
    meanwhile();
    await page.locator('#backups-list .backup-row button').nth(index).click();
    await page.waitForFunction(text => !document.getElementById('error-banner').classList.contains('hidden') &&
      document.getElementById('error-banner-title').textContent === text, title);
    assert.equal(await inPage(page, m => m.store.layout), null, title);
    assert.equal(await page.locator('#empty-placeholder').isVisible(), true, title);
    assert.equal(await inPage(page, m => m.shell.errorLog.entries.at(-1).operation), 'restore_backup', title);
    await page.click('#btn-backups');
  }
  assert.deepEqual(scriptErrors(page), []);
});

test('Clear backups needs a second click within three seconds and keeps the original', async () => {
  await writeBackups([
    { name: 'original-1.json', when: new Date(Date.now() - 120_000) },
    { name: 'read-1.json', when: new Date(Date.now() - 60_000) },
  ]);
  // Loading makes the phone the one whose backups a clear removes, and adds a "read" backup.
  const page = await openEditor(rig, [[], [app('Current')]]);
  await openBackups(page);
  const clear = page.locator('#btn-backups-clear');

  await clear.click();
  assert.equal(await clear.textContent(), 'Are you sure?');
  assert.equal(await clear.evaluate(node => node.classList.contains('btn-armed')), true);
  await page.waitForTimeout(2_000);
  assert.equal(await clear.textContent(), 'Are you sure?');
  await page.waitForFunction(() => document.getElementById('btn-backups-clear').textContent === 'Clear backups', null, { timeout: 2_000 });
  assert.equal(await clear.evaluate(node => node.classList.contains('btn-armed')), false);
  assert.equal((await rows(page)).length, 3);

  await clear.click();
  await clear.click();
  await page.waitForFunction(() => document.querySelectorAll('#backups-list .backup-row').length === 1);
  assert.equal(await clear.textContent(), 'Clear backups (keeps originals)');
  assert.deepEqual((await rows(page))[0].button, 'Restore original');
  assert.equal(await page.locator('#backups-menu').isVisible(), true);
  // The note goes after the same three seconds, and the button is ready for the next time.
  await page.waitForFunction(() => document.getElementById('btn-backups-clear').textContent === 'Clear backups', null, { timeout: 4_000 });
  assert.deepEqual(scriptErrors(page), []);
});

test('the confirming click ends the three seconds: a failure stays on the button', async () => {
  const page = await openEditor(rig, [[], [app('Current')]]);
  await openBackups(page);
  await page.route('**/api/backups/clear', route => route.fulfill({ status: 500, body: '' }));
  const clear = page.locator('#btn-backups-clear');
  await clear.click();
  await page.waitForTimeout(2_000);
  await clear.click();
  await page.waitForFunction(() => document.getElementById('btn-backups-clear').textContent === 'Failed — try again');
  await page.waitForTimeout(1_500);
  assert.equal(await clear.textContent(), 'Failed — try again');
  assert.deepEqual(scriptErrors(page), []);
});

// List answers the server would not give, served in its place.
test('odd list answers draw without a script error; labels and names stay text', async () => {
  const entry = i => ({ device: '', filename: `read-${i}.json`, label: 'Loaded from iPhone', size: 1, timestamp: 1_700_000_000 - i });
  const cases = [
    { name: 'empty', answer: [], note: 'No backups yet', rows: 0 },
    { name: 'not a list', answer: { backups: [] }, note: 'No backups yet', rows: 0 },
    { name: 'unexpected fields', rows: 1, showAll: null,
      // The second is another phone's: its folder names a collapsed section of its own.
      answer: [{ label: '<b>bold</b>', device: '', timestamp: 'soon', extra: {} },
        { label: 'Backup', device: '<img src=x onerror="window.hacked=1">', filename: 'read-1.json' }, 7, null] },
    { name: '25 entries', answer: Array.from({ length: 25 }, (_, i) => entry(i)), rows: 20, showAll: 'Show all (25)', all: 25 },
    { name: '500 entries', answer: Array.from({ length: 500 }, (_, i) => entry(i)), rows: 20, showAll: 'Show all (500)', all: 500 },
    { name: 'failure', status: 500, answer: { code: 'unknown', detail: 'x' }, note: 'Failed to load backups', rows: 0 },
  ];
  const page = await rig.newPage();
  await enterEditor(page);
  for (const { name, answer, status = 200, note, rows: count, showAll, all } of cases) {
    await page.unroute('**/api/backups');
    await page.route('**/api/backups', route => route.fulfill({ status, json: answer }));
    await openBackups(page);
    assert.equal(await page.locator('#backups-list .backup-row').count(), count, name);
    if (note) {
      assert.equal(await page.locator('#backups-list .backups-note').textContent(), note, name);
      assert.equal(await page.locator('#backups-footer').isVisible(), false, name);
    } else {
      const button = page.locator('#btn-backups-show-all');
      assert.equal(await button.isVisible() ? await button.textContent() : null, showAll, name);
    }
    if (all) {
      await page.click('#btn-backups-show-all');
      assert.equal(await page.locator('#backups-list .backup-row').count(), all, name);
      assert.equal(await page.locator('#btn-backups-show-all').isVisible(), false, name);
      await page.click('#btn-backups');
      await openBackups(page);
      assert.equal(await page.locator('#backups-list .backup-row').count(), count, `${name}: reopened`);
    }
    await page.click('#btn-backups');
  }
  await page.unroute('**/api/backups');
  await page.route('**/api/backups', route => route.fulfill({ json: cases[2].answer }));
  await openBackups(page);
  assert.equal(await page.locator('#backups-list .backup-tag').textContent(), '<b>bold</b>');
  assert.equal(await page.locator('#backups-list .other-phone-header .backup-group-label').textContent(),
    '<img src=x onerror="window.hacked=1">');
  assert.equal(await page.locator('#backups-list b, #backups-list img').count(), 0);
  assert.equal(await page.evaluate(() => window.hacked), undefined);
  assert.equal(await inPage(page, m => m.shell.errorLog.entries.filter(e => e.operation === 'load_backups').length), 1);
  assert.deepEqual(scriptErrors(page), []);
});

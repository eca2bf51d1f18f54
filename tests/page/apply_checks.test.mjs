// Applying with the phone's state in view: the version the edits started from goes with every
// apply, the changes are counted and listed before, a phone that changed meanwhile is offered a
// choice, and a read-back that differs from what was sent is reported with a way back.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { screenshot, useRig } from './support/rig.mjs';
import { app, editorRaw, folder, inPage, openEditor, scriptErrors, widget } from './support/editor.mjs';

const rig = useRig();

const MARKUP_NAME = '<img src=x onerror="window.injected=1">';
const HOME = [
  [app('Phone'), app('Safari')],
  [app('Maps'), app(MARKUP_NAME), folder('Work', [app('Slack'), app('Notes')]), widget('small')],
  [app('Music')],
];

const tile = (pageIdx, itemIdx) => `#pages-row .grid-item[data-page-idx="${pageIdx}"][data-item-idx="${itemIdx}"]`;
const emptyCellOf = pageIdx => `#pages-row .phone-screen[data-page-idx="${pageIdx}"] .empty-cell >> nth=0`;

async function clickApply(page, finalText = 'Apply to iPhone') {
  await page.click('#btn-apply');
  await page.waitForFunction(text => document.getElementById('btn-apply').textContent === text, finalText);
}

// The bodies of every apply request the page sends.
function recordApplies(page) {
  const bodies = [];
  page.on('request', request => {
    if (request.url().endsWith('/api/layout/apply')) bodies.push(JSON.parse(request.postData()));
  });
  return bodies;
}

const changesCount = page => page.locator('#changes-count').textContent();
const changesListed = page => page.$$eval('#changes-list li', rows => rows.map(row => row.textContent));

test('every apply names the version of the phone layout it was edited from; a restored backup names none', async () => {
  const page = await openEditor(rig, HOME);
  const applies = recordApplies(page);
  const loaded = await inPage(page, ({ store }) => store.layout.version);
  assert.match(loaded, /^[0-9a-f]{64}$/);

  await page.dragAndDrop(tile(0, 0), emptyCellOf(1));
  await clickApply(page);
  assert.equal(applies[0].base, loaded);

  // The read-back is the new base: the next apply names its version.
  const readBack = await inPage(page, ({ store }) => store.layout.version);
  assert.notEqual(readBack, loaded);
  await page.dragAndDrop(tile(1, 0), emptyCellOf(0));
  await clickApply(page);
  assert.equal(applies[1].base, readBack);

  await inPage(page, ({ store, items }) => store.replace(items.normaliseLayout({ raw: store.raw }), { source: 'backup' }));
  await clickApply(page);
  assert.equal('base' in applies[2], false);
  assert.deepEqual(scriptErrors(page), []);
});

test('the changes are counted live beside Apply and listed, as text, one click away', async () => {
  const page = await openEditor(rig, HOME);
  assert.equal(await changesCount(page), '0');
  await page.click('#btn-changes');
  assert.deepEqual(await changesListed(page), ['No changes yet']);
  await page.click('#btn-changes');

  await page.dragAndDrop(tile(0, 1), emptyCellOf(1));
  await page.dragAndDrop(tile(0, 0), '#dock-grid .dock-slot >> nth=0');
  assert.equal(await changesCount(page), '2');
  await page.click('#btn-changes');
  assert.deepEqual(await changesListed(page), ['Maps moved from Page 1 to the Dock', `${MARKUP_NAME} moved from Page 1 to Page 2`]);
  assert.equal(await page.locator('#changes-list img').count(), 0);
  await screenshot(page, 'apply-checks-changes-list');

  // The open list follows the edits.
  await page.click('#btn-undo');
  assert.equal(await changesCount(page), '1');
  assert.deepEqual(await changesListed(page), [`${MARKUP_NAME} moved from Page 1 to Page 2`]);
  assert.equal(await page.locator('#btn-apply').textContent(), 'Apply to iPhone');

  await clickApply(page);
  assert.equal(await changesCount(page), '0');
  assert.equal(await page.evaluate(() => window.injected), undefined);
  assert.deepEqual(scriptErrors(page), []);
});

const names = list => list.map(item => item.displayName);

// The phone installs an app right after the editor reads it; Maps is then dragged to page 2.
async function editWhileThePhoneChanges() {
  await rig.host.setLayout(HOME);
  await rig.host.setPhoneChanges({ afterRead: 'app-installed', onWrite: null });
  const page = await openEditor(rig);
  await page.dragAndDrop(tile(0, 0), emptyCellOf(1));
  const edited = await editorRaw(page);
  await page.click('#btn-apply');
  await page.locator('#conflict-modal').waitFor({ state: 'visible' });
  return { page, edited };
}

test('a phone that changed since the load gets nothing until the user chooses', async () => {
  const cases = [
    {
      name: 'keep my edits',
      choose: page => page.click('#conflict-keep'),
      check: async (page, edited) => {
        await page.waitForFunction(() => document.getElementById('btn-apply').textContent === 'Apply to iPhone' &&
          !document.getElementById('btn-apply').disabled);
        const applied = await rig.host.applied();
        assert.deepEqual(applied.slice(0, 2), edited.slice(0, 2));
        // The phone's new app stands where the phone put it: after Music.
        assert.deepEqual(names(applied[2]), ['Music', 'New App 1', 'Maps']);
        assert.deepEqual(await editorRaw(page), applied);
      },
    },
    {
      name: 'load the phone\'s layout',
      choose: async page => {
        await page.click('#conflict-load');
        await page.locator('#conflict-confirm').waitFor({ state: 'visible' });
        assert.equal(await page.locator('#conflict-confirm .conflict-warning').textContent(),
          'Your edits will be lost: the editor will show the iPhone\'s layout instead.');
        await page.click('#conflict-back');
        assert.equal(await page.locator('#conflict-keep').isVisible(), true);
        await page.click('#conflict-load');
        await page.click('#conflict-load-confirm');
      },
      check: async page => {
        await page.waitForFunction(() => document.getElementById('changes-count').textContent === '0');
        assert.equal(await rig.host.applied(), null);
        const raw = await editorRaw(page);
        assert.deepEqual(names(raw[1]), names(HOME[1]));
        assert.deepEqual(names(raw[2]), ['Music', 'New App 1']);
        assert.equal(await page.locator('#btn-undo').isEnabled(), false);
      },
    },
    {
      name: 'cancel',
      choose: page => page.click('#conflict-cancel'),
      check: async (page, edited) => {
        assert.equal(await rig.host.applied(), null);
        assert.deepEqual(await editorRaw(page), edited);
        assert.equal(await page.locator('#btn-apply').textContent(), 'Apply to iPhone');
        assert.equal(await page.locator('#btn-apply').isEnabled(), true);
        assert.equal(await page.locator('#btn-undo').isEnabled(), true);
        assert.equal(await changesCount(page), '1');
      },
    },
  ];
  for (const { name, choose, check } of cases) {
    await rig.host.reset();
    const { page, edited } = await editWhileThePhoneChanges();
    assert.deepEqual(await page.$$eval('#conflict-list li', rows => rows.map(row => row.textContent)),
      ['New App 1 added to Page 2'], name);
    assert.equal(await rig.host.applied(), null, name);
    if (name === 'cancel') await screenshot(page, 'apply-checks-conflict');
    await choose(page);
    assert.equal(await page.locator('#conflict-modal').isVisible(), false, name);
    await check(page, edited);
    assert.deepEqual(scriptErrors(page), [], name);
    await page.context().close();
  }
});

test('a read-back that differs from what was sent is reported, with one click back to the layout before the apply', async () => {
  await rig.host.setLayout(HOME);
  await rig.host.setPhoneChanges({ afterRead: null, onWrite: 'widget-dropped' });
  const page = await openEditor(rig);
  await page.dragAndDrop(tile(0, 0), emptyCellOf(1));
  await clickApply(page);

  assert.equal(await page.locator('#apply-result').isVisible(), true);
  assert.equal(await page.locator('#apply-result-title').textContent(), 'The iPhone left out 1 widget');
  assert.deepEqual(await page.$$eval('#apply-result-list li', rows => rows.map(row => row.textContent)),
    ['Widget "com.example.weather" removed from Page 1']);
  await screenshot(page, 'apply-checks-result-differs');

  // What the phone held when the apply began comes back into the editor, ready to apply.
  await page.click('#apply-result-restore');
  await page.locator('#apply-result').waitFor({ state: 'hidden' });
  assert.deepEqual(await editorRaw(page), HOME);
  assert.equal(await inPage(page, ({ store }) => store.source), 'backup');

  await page.click('#btn-backups');
  await page.locator('#backups-list .backup-row').first().waitFor();
  const tags = await page.$$eval('#backups-list .backup-tag', nodes => nodes.map(node => `${node.className}:${node.textContent}`));
  assert.ok(tags.includes('backup-tag tag-replaced:Before apply'), tags.join(', '));
  await screenshot(page, 'apply-checks-backups-before-apply');
  assert.deepEqual(scriptErrors(page), []);
});

test('a read-back equal to what was sent leaves no notice', async () => {
  const page = await openEditor(rig, HOME);
  await page.dragAndDrop(tile(0, 0), emptyCellOf(1));
  await clickApply(page);
  assert.equal(await page.locator('#apply-result').isVisible(), false);
  assert.equal(await changesCount(page), '0');
});

test('keeping the edits over a widget the phone left out sends the layout without it', async () => {
  await rig.host.setLayout(HOME);
  await rig.host.setPhoneChanges({ afterRead: 'widget-dropped', onWrite: null });
  const page = await openEditor(rig);
  await page.dragAndDrop(tile(0, 0), emptyCellOf(1));
  await page.click('#btn-apply');
  await page.click('#conflict-keep');
  await page.waitForFunction(() => document.getElementById('btn-apply').textContent === 'Apply to iPhone' &&
    !document.getElementById('btn-apply').disabled);
  const applied = await rig.host.applied();
  assert.deepEqual(names(applied[1]), [MARKUP_NAME, 'Work']);
  assert.deepEqual(names(applied[2]), ['Music', 'Maps']);
  assert.equal(await page.locator('#error-banner:not(.info-banner)').isVisible(), false);
  assert.deepEqual(scriptErrors(page), []);
});

const applyFinished = page => page.waitForFunction(() =>
  document.getElementById('btn-apply').textContent === 'Apply to iPhone' && !document.getElementById('btn-apply').disabled);

test('an edit made while the icons load after "Keep my edits" is part of the merged layout that is sent', async () => {
  await rig.host.setLayout(HOME);
  await rig.host.setPhoneChanges({ afterRead: 'app-installed', onWrite: null });
  const page = await openEditor(rig);
  await page.dragAndDrop(tile(0, 0), emptyCellOf(1));
  let release;
  const iconsHeld = new Promise(resolve => { release = resolve; });
  await page.route('**/api/icons/batch', async route => { await iconsHeld; await route.continue(); });
  await page.click('#btn-apply');
  await page.locator('#conflict-modal').waitFor({ state: 'visible' });
  await page.click('#conflict-keep');
  // Music goes to the front of page 1 while the phone's icons are still loading.
  const moved = await inPage(page, ({ store, edits }) => store.edit(raw =>
    edits.moveItem(raw, { zone: 'page', pageIdx: 1, itemIdx: 0 }, { zone: 'page', pageIdx: 0, itemIdx: 0 })));
  assert.equal(moved, true);
  release();
  await applyFinished(page);
  const applied = await rig.host.applied();
  assert.equal(applied[1][0].displayName, 'Music');
  // The phone's new app keeps its index on page 2, since Music, before it there, left.
  assert.deepEqual(names(applied[2]), ['Maps', 'New App 1']);
  assert.deepEqual(await editorRaw(page), applied);
  assert.deepEqual(scriptErrors(page), []);
});

test('after a read-back that failed, the next apply starts from what was sent, not from a change on the phone', async () => {
  const page = await openEditor(rig, HOME);
  await page.dragAndDrop(tile(0, 0), emptyCellOf(1));
  await page.route('**/api/layout?postpush=1', route => route.fulfill({ status: 500, body: '' }));
  await page.click('#btn-apply');
  await page.waitForFunction(() => document.getElementById('error-banner-title').textContent === 'Apply succeeded');
  await applyFinished(page);
  await page.unroute('**/api/layout?postpush=1');
  assert.equal(await inPage(page, ({ store }) => store.unconfirmed), true);

  await page.dragAndDrop(tile(1, 0), emptyCellOf(0));
  const edited = await editorRaw(page);
  await page.click('#btn-apply');
  await applyFinished(page);
  assert.equal(await page.locator('#conflict-modal').isVisible(), false);
  const applied = await rig.host.applied();
  assert.deepEqual(applied.map(names), edited.map(names));
  assert.equal(await inPage(page, ({ store }) => store.unconfirmed), false);
  assert.deepEqual(scriptErrors(page), []);
});

// Plans the app-window drag test: opens the editor in chromium on the simulator's large home
// screen at the window's size and prints, as JSON, where the buttons are and which apps to drag
// where, with their names. The app window shows the same page at the same size with the same
// font, so these places hold there too.
// Usage: node drag_plan.mjs   (PAGE_TEST_HOST set)
import { inPage } from './editor.mjs';
import { launchBrowser, newPage, startHost } from './rig.mjs';

const host = await startHost();
let browser;
try {
  await host.setLayout('large');
  browser = await launchBrowser();
  const page = await newPage(browser, host);
  const box = (selector) => page.locator(selector).first().boundingBox();
  await page.waitForFunction(() => !document.getElementById('btn-onboarding-read').disabled);
  const enter = await box('#btn-onboarding-read');
  await page.click('#btn-onboarding-read');
  await page.waitForFunction(() => !document.getElementById('btn-refresh').disabled);
  const load = await box('#btn-refresh');
  await page.click('#btn-refresh');
  await page.waitForFunction(() => !document.getElementById('pages-row').classList.contains('hidden'));
  // The first drag makes a folder; the second is planned on the page as the first leaves it.
  const folder = await inPage(page, ({ store, items }) => {
    const page1 = store.raw[1];
    const appAt = (from) => page1.findIndex((item, i) => i >= from && items.isApp(item));
    const source = appAt(0);
    const target = appAt(source + 1);
    return { source, target, names: [page1[target].displayName, page1[source].displayName] };
  });
  const item = (pageIdx, i) => box(`.grid-item[data-zone="page"][data-page-idx="${pageIdx}"][data-item-idx="${i}"]`);
  const folderRects = { from: await item(0, folder.source), to: await item(0, folder.target) };
  const move = await inPage(page, ({ store, edits, items }, { source, target }) => {
    store.edit((raw) => edits.createFolder(raw, { zone: 'page', pageIdx: 0, itemIdx: source },
      { zone: 'page', pageIdx: 0, itemIdx: target }));
    const [page1, page2] = [store.raw[1], store.raw[2]];
    const moved = page1.findIndex((entry, i) => i > target - 1 && items.isApp(entry));
    const beside = page2.findIndex((entry) => items.isApp(entry));
    return { source: moved, target: beside, name: page1[moved].displayName };
  }, folder);
  console.log(JSON.stringify({
    enter, load, apply: await box('#btn-apply'),
    folder: { ...folder, ...folderRects },
    move: { ...move, from: await item(0, move.source), to: await item(1, move.target) },
  }));
} finally {
  await browser?.close();
  await host.stop();
}

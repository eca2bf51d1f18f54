// Times the editor's whole-layout work in Chromium on the simulated phone's 15-page home screen:
// the alphabetical sort (alone and through the store), the apply's repair, the cleaning of the layout for sending (medians of
// 50 samples, every run on a fresh copy), and the apply round trip. Asserts nothing.
// Usage: PAGE_TEST_HOST=build/<tree>/tests/page/host/page_test_host node bench/page/edit_bench.mjs
import { inPage } from '../../tests/page/support/editor.mjs';
import { launchBrowser, newPage, startHost } from '../../tests/page/support/rig.mjs';

const RUNS = 50;
const BATCH = 20;
const APPLY_RUNS = 10;

const median = values => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const host = await startHost();
const browser = await launchBrowser();
try {
  await host.setLayout('large');
  const page = await newPage(browser, host);
  await page.click('#btn-onboarding-read');
  await page.click('#btn-refresh');
  await page.locator('#pages-row').waitFor({ state: 'visible' });

  // Each sample times BATCH runs, each on its own fresh input, and keeps the mean of one run.
  const timed = await inPage(page, async ({ store }, { runs, batch }) => {
    const bulk = await import('/bulk.js');
    const { repairLayoutForPush, sanitizeLayoutForPush, MASS_EDITS } = bulk;
    const loaded = JSON.stringify(store.raw);
    const fresh = () => JSON.parse(loaded);
    const time = (work, inputs = () => Array.from({ length: batch }, fresh)) => {
      const samples = [];
      for (let i = 0; i < runs; i++) {
        const batchInputs = inputs();
        const start = performance.now();
        for (const input of batchInputs) work(input);
        samples.push((performance.now() - start) / batchInputs.length);
      }
      return samples;
    };
    const result = {
      pages: store.raw.length - 1,
      items: store.raw.reduce((sum, list) => sum + list.length, 0),
      sort: time(raw => MASS_EDITS['sort-alpha'](raw)),
      sanitize: time(raw => sanitizeLayoutForPush(raw)),
      validate: time(raw => repairLayoutForPush(raw)),
      // The whole mass edit as the page runs it: the copy, the sort, the invariants, the redraw.
      sortInStore: time(() => {
        store.edit(MASS_EDITS['sort-alpha']);
        store.undo();
      }, () => [null]),
    };
    return result;
  }, { runs: RUNS, batch: BATCH });

  const applies = [];
  for (let i = 0; i < APPLY_RUNS; i++) {
    const start = performance.now();
    await page.click('#btn-apply');
    await page.waitForFunction(() => document.getElementById('btn-apply').textContent === 'Apply to iPhone' &&
      !document.getElementById('btn-apply').disabled);
    applies.push(performance.now() - start);
  }

  console.log(`layout: ${timed.pages} pages, ${timed.items} top-level items`);
  console.log(`sort alphabetically    median ${median(timed.sort).toFixed(3)} ms (${RUNS} samples)`);
  console.log(`  through the store    median ${median(timed.sortInStore).toFixed(3)} ms (copy, invariants, redraw, undo)`);
  console.log(`repairLayoutForPush    median ${median(timed.validate).toFixed(3)} ms (${RUNS} samples)`);
  console.log(`sanitizeLayoutForPush  median ${median(timed.sanitize).toFixed(3)} ms (${RUNS} samples)`);
  console.log(`apply round trip       median ${median(applies).toFixed(1)} ms (${APPLY_RUNS} runs: device check, send, read-back, icons, redraw)`);
} finally {
  await browser.close();
  await host.stop();
}

// Times the editor's whole-layout work in Chromium on the simulated phone's 15-page home screen:
// the alphabetical sort, the apply validation, the cleaning of the layout for sending (medians of
// 50 samples, every run on a fresh copy), and the apply round trip. Asserts nothing.
// Usage: PAGE_TEST_HOST=build/<tree>/tests/page/host/page_test_host node bench/page/edit_bench.mjs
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
  const inPage = await page.evaluate(({ runs, batch }) => {
    const loaded = JSON.stringify(layout.raw);
    const fresh = () => JSON.parse(loaded);
    const time = (work, inputs = () => Array.from({ length: batch }, fresh)) => {
      const samples = [];
      for (let i = 0; i < runs; i++) {
        const batchInputs = inputs();
        const start = performance.now();
        for (const input of batchInputs) work(input);
        samples.push((performance.now() - start) / batch);
      }
      return samples;
    };
    const result = {
      pages: layout.pages.length,
      items: layout.raw.reduce((sum, list) => sum + list.length, 0),
      sort: time(raw => massEditSortAlpha(raw)),
      sanitize: time(raw => sanitizeLayoutForPush(raw)),
      // validateLayout works on the editor's own layout: each run gets the loaded one back first.
      validate: time(raw => {
        layout.raw = raw;
        rebuildLayoutFromRaw();
        validateLayout();
      }),
    };
    layout.raw = fresh();
    clearUndoHistory();
    render();
    return result;
  }, { runs: RUNS, batch: BATCH });

  const applies = [];
  for (let i = 0; i < APPLY_RUNS; i++) {
    const start = performance.now();
    await page.click('#btn-apply');
    await page.waitForFunction(() => el['btn-apply'].textContent === 'Apply to iPhone' && !el['btn-apply'].disabled);
    applies.push(performance.now() - start);
  }

  console.log(`layout: ${inPage.pages} pages, ${inPage.items} top-level items`);
  console.log(`massEditSortAlpha      median ${median(inPage.sort).toFixed(3)} ms (${RUNS} samples)`);
  console.log(`validateLayout         median ${median(inPage.validate).toFixed(3)} ms (${RUNS} samples)`);
  console.log(`sanitizeLayoutForPush  median ${median(inPage.sanitize).toFixed(3)} ms (${RUNS} samples)`);
  console.log(`apply round trip       median ${median(applies).toFixed(1)} ms (${APPLY_RUNS} runs: device check, send, read-back, icons, redraw)`);
} finally {
  await browser.close();
  await host.stop();
}

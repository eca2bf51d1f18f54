// Times the editor's whole-layout work in chromium on a full home screen (15 pages): the
// alphabetical sort, the apply validation, the cleaning of the layout for sending (median of 50
// samples each, every run on a fresh copy), and the apply round trip through page_test_host.
// Run with `cmake --build <dir> --target bench_page`.
import { launchBrowser, newPage, startHost } from '../../tests/page/support/rig.mjs';

const RUNS = 50;
const BATCH = 20;
const APPLY_RUNS = 10;

function fifteenPages() {
  let n = 0;
  const app = () => ({ displayName: `App ${(n * 7919) % 1000}`, bundleIdentifier: `com.example.app${n++}` });
  const apps = count => Array.from({ length: count }, app);
  const pages = [];
  for (let p = 0; p < 15; p++) {
    const page = p % 3 === 0 ? [{ gridSize: 'small', containerBundleIdentifier: 'com.example.weather' }, ...apps(16)] : apps(20);
    page.push({ listType: 'folder', displayName: `Folder ${p}`, iconLists: [apps(9), apps(3)] });
    pages.push(page);
  }
  return [apps(4), ...pages];
}

const median = values => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const host = await startHost();
const browser = await launchBrowser();
try {
  await host.setLayout(fifteenPages());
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

  console.log(`layout: 15 pages, ${inPage.items} top-level items`);
  console.log(`massEditSortAlpha      median ${median(inPage.sort).toFixed(3)} ms (${RUNS} samples)`);
  console.log(`validateLayout         median ${median(inPage.validate).toFixed(3)} ms (${RUNS} samples)`);
  console.log(`sanitizeLayoutForPush  median ${median(inPage.sanitize).toFixed(3)} ms (${RUNS} samples)`);
  console.log(`apply round trip       median ${median(applies).toFixed(1)} ms (${APPLY_RUNS} runs: device check, send, read-back, icons, redraw)`);
} finally {
  await browser.close();
  await host.stop();
}

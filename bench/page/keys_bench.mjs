// Keyboard moves in Chromium on the simulated phone's 15-page home screen (~300 icons): the time
// from a key press during a move to the redrawn grid (style and layout included), measured like
// the drop in page_bench.mjs. Arrow keys within page 1, and Page Down/Up between pages 1 and 2.
// Prints medians and minimums against one frame (16.7 ms); asserts nothing.
// Usage: PAGE_TEST_HOST=build/<tree>/tests/page/host/page_test_host node bench/page/keys_bench.mjs
import { inPage } from '../../tests/page/support/editor.mjs';
import { launchBrowser, newPage, startHost } from '../../tests/page/support/rig.mjs';

const FRAME_MS = 1000 / 60;
const stats = (samples) => {
  const sorted = [...samples].sort((a, b) => a - b);
  const median = sorted[Math.floor(sorted.length / 2)];
  return `median ${median.toFixed(2)} ms (${(median / FRAME_MS).toFixed(2)} of a frame), min ${sorted[0].toFixed(2)} ms (n=${sorted.length})`;
};

const host = await startHost();
const browser = await launchBrowser();
try {
  await host.setLayout('large');
  const page = await newPage(browser, host);
  await page.click('#btn-onboarding-read');
  await page.waitForFunction(() => !document.getElementById('btn-refresh').disabled);
  await page.click('#btn-refresh');
  await page.waitForFunction(() => document.querySelectorAll('#pages-row .phone-screen[data-zone]').length === 15);

  // Picks up the first app of page `pageIdx` (its first that is not a widget), times `rounds`
  // presses of the keys in turn, then cancels.
  const timeKeys = (keys, rounds, pageIdx) => inPage(page, (m, { keys, rounds, pageIdx }) => {
    const press = (key) => document.activeElement.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
    document.querySelector(`#pages-row .grid-item[data-page-idx="${pageIdx}"]:not(.widget)[tabindex]`).focus();
    press(' ');
    if (!document.activeElement.classList.contains('key-moving')) throw new Error('nothing was picked up');
    const samples = [];
    for (let i = 0; i < rounds; i++) {
      const start = performance.now();
      press(keys[i % keys.length]);
      document.body.offsetHeight;  // include style and layout
      samples.push(performance.now() - start);
    }
    const said = document.getElementById('announcer').textContent;
    if (!/^Page \d, row/.test(said)) throw new Error('the keys did not move the tile: ' + said);
    press('Escape');
    return samples;
  }, { keys, rounds, pageIdx });

  // Page Down needs a next page with room: the first such pair of pages.
  const roomy = await inPage(page, ({ store, geometry }) =>
    store.raw.slice(2).findIndex((list) => geometry.getPageCellCount(list) < geometry.GRID_CELLS));
  await timeKeys(['ArrowRight', 'ArrowLeft'], 20, 0);  // warm-up
  console.log(`arrow key during a move to redrawn grid: ${stats(await timeKeys(['ArrowRight', 'ArrowLeft'], 200, 0))}`);
  console.log(`Page Down/Up during a move to redrawn grid (pages ${roomy + 1} and ${roomy + 2}): ` +
    stats(await timeKeys(['PageDown', 'PageUp'], 100, roomy)));
} finally {
  await browser.close();
  await host.stop();
}

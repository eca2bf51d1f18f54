// Editor page timings in Chromium on the simulated phone's 15-page home screen (~300 icons):
// render(), the whole "Load from iPhone" with the server's share, one dragover, and a drop that
// cascades across every page. Prints medians and minimums; asserts nothing.
// Usage: PAGE_TEST_HOST=build/<tree>/tests/page/host/page_test_host node bench/page/page_bench.mjs
import { launchBrowser, newPage, startHost } from '../../tests/page/support/rig.mjs';

const stats = (samples) => {
  const sorted = [...samples].sort((a, b) => a - b);
  return `median ${sorted[Math.floor(sorted.length / 2)].toFixed(2)} ms, min ${sorted[0].toFixed(2)} ms (n=${sorted.length})`;
};

const host = await startHost();
const browser = await launchBrowser();
try {
  await host.setLayout('large');
  const page = await newPage(browser, host);
  await page.click('#btn-onboarding-read');
  await page.waitForFunction(() => !el['btn-refresh'].disabled);

  const loads = [];
  const serverShare = [];
  for (let i = 0; i < 10; i++) {
    const server = performance.now();
    await (await host.api('/api/layout')).arrayBuffer();
    await (await host.api('/api/icons/batch')).arrayBuffer();
    serverShare.push(performance.now() - server);
    loads.push(await page.evaluate(async () => {
      const start = performance.now();
      await loadLayout();
      await new Promise((resolve) => requestAnimationFrame(() => resolve()));
      return performance.now() - start;
    }));
  }
  console.log(`loadLayout, click to drawn editor: ${stats(loads)}`);
  console.log(`  of which the server answering both requests:  ${stats(serverShare)}`);

  const renders = await page.evaluate(() => Array.from({ length: 50 }, () => {
    const start = performance.now();
    render();
    document.body.offsetHeight;  // include style and layout
    return performance.now() - start;
  }));
  console.log(`render() with layout: ${stats(renders)}`);

  const dragovers = await page.evaluate(() => {
    const target = document.querySelector('#pages-row .grid-item[data-page-idx="3"][data-item-idx="4"]');
    const rect = target.getBoundingClientRect();
    dragSource = { zone: 'page', pageIdx: 0, itemIdx: 0 };
    const samples = Array.from({ length: 200 }, (_, i) => {
      const event = new DragEvent('dragover', { bubbles: true, cancelable: true, dataTransfer: new DataTransfer(),
        clientX: rect.left + (i % 2 ? 5 : rect.width / 2), clientY: rect.top + 5 });
      const start = performance.now();
      target.dispatchEvent(event);
      return performance.now() - start;
    });
    clearAllDragState();
    return samples;
  });
  console.log(`one dragover on an item: ${stats(dragovers)}`);

  const drops = await page.evaluate(() => Array.from({ length: 20 }, () => {
    // An app from the last page to the front of the first: every full page pushes one item on.
    const source = { zone: 'page', pageIdx: layout.pages.length - 1, itemIdx: 0 };
    const start = performance.now();
    moveItem(source, { zone: 'page', pageIdx: 0, itemIdx: 0 });
    document.body.offsetHeight;
    const elapsed = performance.now() - start;
    undo();
    return elapsed;
  }));
  console.log(`drop to redrawn editor, cascading over 15 pages: ${stats(drops)}`);
} finally {
  await browser.close();
  await host.stop();
}

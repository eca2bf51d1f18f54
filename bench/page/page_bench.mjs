// Editor page timings in Chromium on the simulated phone's 15-page home screen (~300 icons):
// a full render, the whole "Load from iPhone" with the server's share, one dragover, and a drop
// that cascades across every page, alternating the drop and the render round by round. Prints
// medians and minimums; asserts nothing. With BASELINE_FRONTEND naming another copy of
// src/frontend (an older tree's), the same rounds run first on a page served from it, against
// the same server, so that before and after are measured in one run.
// Usage: PAGE_TEST_HOST=build/<tree>/tests/page/host/page_test_host [BASELINE_FRONTEND=dir] node bench/page/page_bench.mjs
import { existsSync, readFileSync } from 'node:fs';
import { extname, join } from 'node:path';
import { inPage } from '../../tests/page/support/editor.mjs';
import { PAGE_URL, launchBrowser, newPage, startHost } from '../../tests/page/support/rig.mjs';

const TYPES = { '.js': 'text/javascript', '.css': 'text/css', '.html': 'text/html' };

// Serves the page's own files from `folder` instead of the server's embedded copy (but for
// settings.js, which the build fills in).
async function servePageFrom(page, folder) {
  await page.route(url => !url.pathname.startsWith('/api/'), (route) => {
    const name = new URL(route.request().url()).pathname.slice(1) || 'index.html';
    const path = join(folder, name);
    if (name === 'settings.js' || !TYPES[extname(name)] || !existsSync(path)) return route.continue();
    return route.fulfill({ status: 200, contentType: TYPES[extname(name)], body: readFileSync(path) });
  });
}

const stats = (samples) => {
  const sorted = [...samples].sort((a, b) => a - b);
  return `median ${sorted[Math.floor(sorted.length / 2)].toFixed(2)} ms, min ${sorted[0].toFixed(2)} ms (n=${sorted.length})`;
};

async function measure(browser, host, label, frontend) {
  console.log(`--- ${label}`);
  const page = await newPage(browser, host, { open: false });
  if (frontend) await servePageFrom(page, frontend);
  await page.goto(PAGE_URL);
  await page.click('#btn-onboarding-read');
  await page.waitForFunction(() => !document.getElementById('btn-refresh').disabled);

  const loads = [];
  const serverShare = [];
  for (let i = 0; i < 10; i++) {
    const server = performance.now();
    await (await host.api('/api/layout')).arrayBuffer();
    await (await host.api('/api/icons/batch')).arrayBuffer();
    serverShare.push(performance.now() - server);
    loads.push(await page.evaluate(async () => {
      const start = performance.now();
      document.getElementById('btn-refresh').click();
      await new Promise((resolve) => {
        const drawn = () => (document.getElementById('btn-refresh').disabled ? requestAnimationFrame(drawn) : resolve());
        requestAnimationFrame(drawn);
      });
      return performance.now() - start;
    }));
  }
  console.log(`Load, click to drawn editor: ${stats(loads)}`);
  console.log(`  of which the server answering both requests:  ${stats(serverShare)}`);

  const dragovers = await inPage(page, ({ dragDrop, session }) => {
    const target = document.querySelector('#pages-row .grid-item[data-page-idx="3"][data-item-idx="4"]');
    const source = document.querySelector('#pages-row .grid-item[data-page-idx="0"][data-item-idx="0"]');
    const rect = target.getBoundingClientRect();
    source.dispatchEvent(new DragEvent('dragstart', { bubbles: true, dataTransfer: new DataTransfer() }));
    const samples = Array.from({ length: 200 }, (_, i) => {
      const event = new DragEvent('dragover', { bubbles: true, cancelable: true, dataTransfer: new DataTransfer(),
        clientX: rect.left + (i % 2 ? 5 : rect.width / 2), clientY: rect.top + 5 });
      const start = performance.now();
      target.dispatchEvent(event);
      return performance.now() - start;
    });
    dragDrop.clearAllDragState(session);
    return samples;
  });
  console.log(`one dragover on an item: ${stats(dragovers)}`);

  // Alternating rounds: a drop that cascades over every page (an app from the last page to the
  // front of the first), then a full render of the same layout.
  const rounds = await inPage(page, ({ store, edits }) => {
    const drops = [];
    const renders = [];
    for (let round = 0; round < 30; round++) {
      const source = { zone: 'page', pageIdx: store.raw.length - 2, itemIdx: 0 };
      let start = performance.now();
      store.edit((raw) => edits.moveItem(raw, source, { zone: 'page', pageIdx: 0, itemIdx: 0 }));
      document.body.offsetHeight;  // include style and layout
      drops.push(performance.now() - start);
      store.undo();
      start = performance.now();
      store.replace(store.layout, { icons: store.icons });
      document.body.offsetHeight;
      renders.push(performance.now() - start);
    }
    return { drops, renders };
  });
  console.log(`drop to redrawn editor, cascading over 15 pages: ${stats(rounds.drops)}`);
  console.log(`full render of the layout: ${stats(rounds.renders)}`);
  await page.context().close();
}

const host = await startHost();
const browser = await launchBrowser();
try {
  await host.setLayout('large');
  if (process.env.BASELINE_FRONTEND) await measure(browser, host, `baseline page (${process.env.BASELINE_FRONTEND})`, process.env.BASELINE_FRONTEND);
  await measure(browser, host, 'this page', null);
} finally {
  await browser.close();
  await host.stop();
}

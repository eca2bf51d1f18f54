// Times, in node, the checks every edit pays and the "keep my edits" merge on the simulated
// phone's 15-page home screen (tests/page/model/demo-layout.json, ~300 icons): the rules
// (limitBreaches), the item check by key and by text, one whole store edit (a drop that cascades
// through every page), the copy to send with its check, and the three-way merge with a few
// changes on each side. Prints medians and minimums; asserts nothing. Goal: each ≤ 2 ms.
// Usage: node bench/page/rules_bench.mjs
import { readFileSync } from 'node:fs';
import { sanitizeLayoutForPush } from '../../src/frontend/bulk.js';
import * as edits from '../../src/frontend/edits.js';
import { applyBreaches, itemCounts, keyCounts, limitBreaches } from '../../src/frontend/invariants.js';
import { normaliseLayout } from '../../src/frontend/items.js';
import { mergeLayouts } from '../../src/frontend/merge.js';
import { Store } from '../../src/frontend/store.js';

const RUNS = 300;
const DEMO = JSON.parse(readFileSync(new URL('../../tests/page/model/demo-layout.json', import.meta.url), 'utf8'));

const stats = (samples) => {
  const sorted = [...samples].sort((a, b) => a - b);
  return `median ${sorted[Math.floor(sorted.length / 2)].toFixed(3)} ms, min ${sorted[0].toFixed(3)} ms (n=${sorted.length})`;
};

function time(name, prepare, work) {
  const samples = [];
  for (let i = 0; i < RUNS; i++) {
    const input = prepare();
    const start = performance.now();
    work(input);
    samples.push(performance.now() - start);
  }
  console.log(`${name.padEnd(44)} ${stats(samples)}`);
}

const fresh = () => structuredClone(DEMO);
const lastPage = DEMO.length - 2;
const cascadingDrop = (raw) => edits.moveItem(raw, { zone: 'page', pageIdx: lastPage, itemIdx: 0 }, { zone: 'page', pageIdx: 0, itemIdx: 0 });

// The user moved a few apps; the phone renamed one, installed one and swapped two pages.
const mine = fresh();
cascadingDrop(mine);
edits.moveItem(mine, { zone: 'page', pageIdx: 3, itemIdx: 2 }, { zone: 'page', pageIdx: 5, itemIdx: 0 });
const theirs = fresh();
theirs[2][1] = { ...theirs[2][1], displayName: 'Renamed' };
theirs[theirs.length - 1].push({ bundleIdentifier: 'com.example.installed', displayName: 'Installed' });
[theirs[4], theirs[6]] = [theirs[6], theirs[4]];

console.log(`${DEMO.length - 1} pages, ${DEMO.flat().length} top-level items`);
time('rules (limitBreaches)', fresh, (raw) => limitBreaches(raw));
time('items by key and by text', fresh, (raw) => [keyCounts(raw), itemCounts(raw)]);
time('store edit: a drop cascading through all pages', () => {
  const store = new Store();
  store.replace(normaliseLayout({ raw: fresh() }));
  store.edit(() => false);  // the store's own caches, as after the first edit
  return store;
}, (store) => store.edit(cascadingDrop));
time('copy to send and its check', fresh, (raw) => applyBreaches(sanitizeLayoutForPush(DEMO), sanitizeLayoutForPush(raw)));
time('three-way merge', () => null, () => mergeLayouts(DEMO, mine, theirs));

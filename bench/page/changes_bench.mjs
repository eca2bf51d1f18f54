// Times summarizeChanges in node on the simulated phone's 15-page home screen (~300 icons) against
// a few edits, and the apply round trip through the app's server to the simulated phone with and
// without a base version. Prints medians and minimums; asserts nothing.
// Usage (binds port 8000, so in a network namespace of its own if others may use it):
//   PAGE_TEST_HOST=build/<tree>/tests/page/host/page_test_host node bench/page/changes_bench.mjs
import { summarizeChanges } from '../../src/frontend/changes.js';
import { startHost } from '../../tests/page/support/rig.mjs';

const RUNS = 200;
const APPLY_RUNS = 30;

const stats = (samples) => {
  const sorted = [...samples].sort((a, b) => a - b);
  return `median ${sorted[Math.floor(sorted.length / 2)].toFixed(3)} ms, min ${sorted[0].toFixed(3)} ms (n=${sorted.length})`;
};

const CELLS = { small: 4, medium: 8, large: 16, extraLarge: 16 };
const cells = (list) => list.reduce((sum, item) => sum + (CELLS[item?.gridSize] ?? 1), 0);

// An app from the last page to the front of page 1: every full page pushes its last item on.
function cascadingDrop(raw) {
  raw[1].unshift(raw[raw.length - 1].shift());
  for (let p = 1; p < raw.length - 1; p++) {
    while (cells(raw[p]) > 24) raw[p + 1].unshift(raw[p].pop());
  }
}

const edits = {
  'no change': () => {},
  'one app to the dock': (raw) => raw[0].push(raw[1].pop()),
  'a drop cascading over 15 pages': cascadingDrop,
  'page removed, folder renamed, widget moved, app hidden': (raw) => {
    raw.splice(12, 1);
    const folder = raw.flat().find((item) => item?.listType === 'folder');
    folder.displayName = 'Renamed';
    raw[3].push(raw[1].shift());
    raw[5].pop();
  },
};

const host = await startHost();
try {
  await host.setLayout('large');
  await host.api('/api/device');  // the status check that finds the phone trusted, as the page makes it
  const read = await (await host.api('/api/layout')).json();
  if (!Array.isArray(read.raw)) throw new Error(`the layout read answered ${JSON.stringify(read)}`);
  const base = read.raw;

  for (const [name, edit] of Object.entries(edits)) {
    const edited = structuredClone(base);
    edit(edited);
    const samples = [];
    let count = 0;
    for (let i = 0; i < RUNS; i++) {
      const start = performance.now();
      count = summarizeChanges(base, edited).length;
      samples.push(performance.now() - start);
    }
    console.log(`summarizeChanges, ${name} (${count} changes): ${stats(samples)}`);
  }

  // Both applies read the phone first (for the "replaced" backup); the base adds the comparison.
  const apply = async (body) => {
    const start = performance.now();
    const response = await host.api('/api/layout/apply', {
      method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body),
    });
    await response.arrayBuffer();
    if (!response.ok) throw new Error(`apply answered ${response.status}`);
    return performance.now() - start;
  };
  const withBase = [];
  const withoutBase = [];
  const reads = [];
  for (let i = 0; i < APPLY_RUNS; i++) {
    withoutBase.push(await apply({ raw: base }));
    withBase.push(await apply({ raw: base, base: read.version }));
    const start = performance.now();
    await (await host.api('/api/layout')).arrayBuffer();
    reads.push(performance.now() - start);
  }
  console.log(`apply round trip without a base: ${stats(withoutBase)}`);
  console.log(`apply round trip with a base:    ${stats(withBase)}`);
  console.log(`a layout read (GET /api/layout), for the cost of the read an apply now makes: ${stats(reads)}`);
} finally {
  await host.stop();
}

// The shared table of change-summary cases (tests/layout_changes/README.md) through the page's
// summary.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';
import { summarizeChanges } from '../../src/frontend/changes.js';

const table = JSON.parse(readFileSync(new URL('../layout_changes/cases.json', import.meta.url), 'utf8'));

test('the shared table of change cases gives exactly its lines', async (t) => {
  for (const { name, base, other, lines } of table) {
    await t.test(name, () => assert.deepEqual(summarizeChanges(base, other).map((change) => change.text), lines));
  }
});

// A short fixed-seed run of the model fuzzer over every layout (scripts/fuzz-edits runs it long).
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { LAYOUTS, fuzzOnce } from './model/fuzz.mjs';

test('random edits on every layout keep every item and limit, and undo and redo all the way', () => {
  Object.keys(LAYOUTS).forEach((name, index) => {
    for (let seed = 1; seed <= 2; seed++) {
      const result = fuzzOnce(name, seed * 100 + index, 300);
      assert.equal(result.finding, null, JSON.stringify(result.finding));
      if (name === 'demo') assert.ok(result.committed > 50, `${result.committed} edits committed`);
    }
  });
});

// The three-way merge behind "Keep my edits and add the iPhone's changes", over a table of
// (base, mine, theirs) cases: what each side changed, and what the merged layout holds.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { sanitizeLayoutForPush } from '../../src/frontend/bulk.js';
import { applyBreaches } from '../../src/frontend/invariants.js';
import { mergeLayouts } from '../../src/frontend/merge.js';
import { app, apps, folder, shape, widget } from './model/fixtures.mjs';

const [a, b, c, d, e, x] = ['A', 'B', 'C', 'D', 'E', 'X'].map(app);
const BASE = [[d], [a, b, c], [e]];
const updated = (item, fields) => ({ ...item, ...fields });

const cases = [
  { name: 'nothing changed on the phone: the edits as they are',
    mine: [[d], [b, a, c], [e]], theirs: BASE, want: [['D'], ['B', 'A', 'C'], ['E']] },
  { name: 'an app the phone updated (new iconModDate) and the user moved: the user\'s place, the phone\'s fields',
    mine: [[d], [b, c], [e, a]], theirs: [[d], [updated(a, { iconModDate: 2 }), b, c], [e]],
    want: [['D'], ['B', 'C'], ['E', 'A']], check: (raw) => assert.equal(raw[2][1].iconModDate, 2) },
  { name: 'an app renamed on the phone and left alone by the user: the phone\'s name',
    mine: [[d], [a, c], [e, b]], theirs: [[d], [a, b, updated(c, { displayName: 'Sea' })], [e]],
    want: [['D'], ['A', 'Sea'], ['E', 'B']] },
  { name: 'an app the phone moved and the user did not: where the phone put it',
    mine: [[d], [a, b, c], [e, x]], theirs: [[d], [b, c], [e, x, a]], base: [[d], [a, b, c], [e, x]],
    want: [['D'], ['B', 'C'], ['E', 'X', 'A']] },
  { name: 'an app both moved: where the user put it',
    mine: [[d, a], [b, c], [e]], theirs: [[d], [b, c], [e, a]], want: [['D', 'A'], ['B', 'C'], ['E']] },
  { name: 'a folder the phone made of two apps the user left alone',
    mine: [[d], [a, b, c], [x, e]], theirs: [[d], [folder('Work', [a, b]), c], [e, x]], base: [[d], [a, b, c], [e, x]],
    want: [['D'], [{ Work: [['A', 'B']] }, 'C'], ['X', 'E']] },
  { name: 'a folder renamed on the phone, not by the user: the phone\'s name',
    base: [[], [folder('F', [a, b]), c]], mine: [[], [c, folder('F', [a, b])]], theirs: [[], [folder('Games', [a, b]), c]],
    want: [[], ['C', { Games: [['A', 'B']] }]] },
  { name: 'a folder renamed by both: the user\'s name',
    base: [[], [folder('F', [a, b]), c]], mine: [[], [folder('Mine', [a, b]), c]], theirs: [[], [folder('Games', [a, b]), c]],
    want: [[], [{ Mine: [['A', 'B']] }, 'C']] },
  { name: 'a folder emptied on the phone: gone, its apps where the phone put them',
    base: [[], [folder('F', [a, b]), c]], mine: [[], [c, folder('F', [a, b])]], theirs: [[], [a, b, c]],
    want: [[], ['A', 'B', 'C']] },
  { name: 'an app added on the phone: beside its neighbour there',
    mine: [[d], [c, a, b], [e]], theirs: [[d], [a, b, x, c], [e]], want: [[d], ['C', 'A', 'B', 'X'], ['E']].map((l) => l.map((i) => i.displayName ?? i)) },
  { name: 'an app added on a page the edits no longer have: at the end',
    base: [[d], [a, b], [c]], mine: [[d], [a, b, c]], theirs: [[d], [a, b], [c, x]], want: [['D'], ['A', 'B', 'C', 'X']] },
  { name: 'an app deleted on the phone that the user moved: gone',
    mine: [[d], [b, c], [e, a]], theirs: [[d], [b, c], [e]], want: [['D'], ['B', 'C'], ['E']] },
  { name: 'a widget resized on the phone: resized, and its page settled on the grid',
    base: [[], [widget('small'), ...apps('p', 4), app('q')]], mine: [[], [app('q'), widget('small'), ...apps('p', 4)]],
    theirs: [[], [widget('medium'), ...apps('p', 4), app('q')]],
    want: [[], ['q', 'p0', 'p1', 'p2', '[medium]', 'p3']] },
  { name: 'two widgets sharing one key, one resized on the phone: neither lost nor copied',
    base: [[], [widget('small'), widget('small'), app('y')]], mine: [[], [app('y'), widget('small'), widget('small')]],
    theirs: [[], [widget('small'), widget('medium'), app('y')]],
    want: [[], ['[small]', '[medium]', 'y']] },
];

test('the merge over a table of (base, mine, theirs)', async (t) => {
  for (const { name, base = BASE, mine, theirs, want, check } of cases) await t.test(name, () => {
    const copies = JSON.stringify([base, mine, theirs]);
    const merged = mergeLayouts(base, mine, theirs);
    assert.deepEqual(shape(merged), want, name);
    assert.equal(JSON.stringify([base, mine, theirs]), copies, name + ': arguments unchanged');
    // What the merge makes can be applied over the phone's layout: nothing lost, copied or new.
    assert.deepEqual(applyBreaches(sanitizeLayoutForPush(theirs), sanitizeLayoutForPush(merged)), [], name);
    if (check) check(merged);
  });
});

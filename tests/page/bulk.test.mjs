// The check before an apply: the repairs in their order with their messages, the cleaned copy
// that is sent, the text the phone cannot receive, and the table of cases shared with the
// command line's check.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';
import { layoutProblems, repairLayoutForPush, sanitizeLayoutForPush } from '../../src/frontend/bulk.js';
import { unsendableTextProblem } from '../../src/frontend/sendable-text.js';
import { app, apps, folder, widget } from './model/fixtures.mjs';

const emptyFolder = folder('Games', [], []);

test('the repair works in order and reports each repair', () => {
  const cases = [
    { name: 'dock surplus fits on page 1', raw: [apps('d', 6), apps('p', 22)],
      messages: ['Dock had 6 items — moved 2 to pages'], lengths: [4, 24] },
    { name: 'dock surplus goes to the first page with room', raw: [apps('d', 6), apps('p', 24), apps('q', 10)],
      messages: ['Dock had 6 items — moved 2 to pages'], lengths: [4, 24, 12] },
    { name: 'dock surplus with no room anywhere gets a new page', raw: [apps('d', 5), apps('p', 24)],
      messages: ['Dock had 5 items — moved 1 to pages'], lengths: [4, 24, 1] },
    { name: 'an overfull page pushes its overflow on', raw: [[], [widget('large'), ...apps('p', 10)], [app('Next')]],
      messages: ['Page 1 had 26 cells (max 24) — overflowing items moved'], lengths: [0, 9, 3], page2: ['p8', 'p9', 'Next'] },
    { name: 'empty pages go from the last down, page 1 stays', raw: [[], [], [app('A')], [], [app('B')], []],
      messages: ['Removed empty Page 5', 'Removed empty Page 3'], lengths: [0, 0, 1, 1] },
    { name: 'an empty folder leaves page 2; one in the dock stays',
      raw: [[emptyFolder], [app('A')], [app('B'), emptyFolder, folder('One', [app('C')])]],
      messages: ['Removed empty folder "Games" from Page 2'], lengths: [1, 1, 2] },
    { name: 'a folder page of 11 apps is rebalanced', raw: [[], [folder('Big', apps('f', 11))]],
      messages: ['Folder "Big" on Page 1 had 11 apps on its page 1 (max 9) — overflowing apps moved'],
      lengths: [0, 1], folderPages: [9, 2] },
  ];
  for (const { name, raw, messages, lengths, folderPages, page2 } of cases) {
    const repaired = structuredClone(raw);
    assert.deepEqual(repairLayoutForPush(repaired), messages, name);
    assert.deepEqual(repaired.map((list) => list.length), lengths, name);
    if (folderPages) assert.deepEqual(repaired[1][0].iconLists.map((p) => p.length), folderPages, name);
    if (page2) assert.deepEqual(repaired[2].map((item) => item.displayName), page2, name);
    assert.deepEqual(layoutProblems(raw), messages, name + ': the check alone changes nothing');
  }
});

test('the copy that is sent keeps identifiable objects only and shares nothing with the layout', () => {
  const cases = [
    { name: 'not an array', raw: 'text', sent: 'text' },
    { name: 'a page that is not a list', raw: [[], { page: 1 }, 'x'], sent: [[], []] },
    {
      name: 'entries without one of the four identifying fields',
      raw: [[app('A'), 'text', null, 7, {}, { displayName: 'Nameless' }, { bundleIdentifier: '' }],
        [{ displayIdentifier: 'clip' }, { gridSize: 'small' }, { listType: 'folder' }, ['nested']]],
      sent: [[app('A')], [{ gridSize: 'small' }, { displayIdentifier: 'clip' }]],
    },
    {
      name: 'folder pages',
      raw: [[], [{ listType: 'folder', iconLists: 'broken' },
        { listType: 'folder', displayName: 'F', iconLists: [[app('B'), null, 'x', { junk: 1 }], 'not a page', []] }]],
      sent: [[], [{ listType: 'folder', displayName: 'F', iconLists: [[app('B')]] }]],
    },
  ];
  for (const { name, raw, sent } of cases) {
    const before = JSON.stringify(raw);
    const cleaned = sanitizeLayoutForPush(raw);
    assert.deepEqual(cleaned, sent, name);
    assert.equal(JSON.stringify(raw), before, name);
    const shared = Array.isArray(cleaned) && cleaned.some((list, i) => list === raw[i] ||
      list.some((item) => Array.isArray(raw[i]) && raw[i].includes(item)));
    assert.equal(shared, false, name);
  }
});

test('text the phone cannot receive: the first one met, by its JSON Pointer and code point', () => {
  const cases = [
    { raw: [[app('A')], [{ displayName: 'tab\tnew line\ncarriage\r', bundleIdentifier: 'x' }]], want: null },
    { raw: [[], [app('A'), app('B'), app('C'), { displayName: 'Bad\u0001', bundleIdentifier: 'x' }]],
      want: 'Text at /1/3/displayName contains U+0001, which the phone cannot receive' },
    { raw: [[{ 'bad\u000bkey': 1 }]], want: 'A key at /0/0 contains U+000B, which the phone cannot receive' },
    { raw: [[{ displayName: 'ok', 'a/b~c': '\u0000' }]], want: 'Text at /0/0/a~1b~0c contains U+0000, which the phone cannot receive' },
    { raw: [[{ z: '\u001f', a: '\uffff' }]], want: 'Text at /0/0/a contains U+FFFF, which the phone cannot receive' },
    { raw: [[{ b: '\ufffe', a: { c: '\u000c' } }]], want: 'Text at /0/0/a/c contains U+000C, which the phone cannot receive' },
    { raw: [[{ displayName: 'lone \ud800 surrogate' }]], want: 'Text at /0/0/displayName contains U+D800, which the phone cannot receive' },
    { raw: [[{ displayName: 'pair \ud83d\ude00 and \u000e' }]], want: 'Text at /0/0/displayName contains U+000E, which the phone cannot receive' },
    { raw: [['\u0008'], [{ k: '\u0002' }]], want: 'Text at /0/0 contains U+0008, which the phone cannot receive' },
    // Keys in code point order, the order of their UTF-8 bytes: U+FF5E before U+1F600.
    { raw: [[{ '\u{1F600}': '\u0003', '\uff5e': '\u0004' }]], want: 'Text at /0/0/\uff5e contains U+0004, which the phone cannot receive' },
  ];
  for (const { raw, want } of cases) assert.equal(unsendableTextProblem(raw), want, JSON.stringify(raw));
});

test('the shared table of layout check cases gives exactly its problems', async (t) => {
  const table = JSON.parse(readFileSync(new URL('../layout_checks/cases.json', import.meta.url), 'utf8'));
  assert.ok(table.length > 0);
  for (const { name, raw, problems } of table) {
    await t.test(name, () => {
      const before = JSON.stringify(raw);
      assert.deepEqual(layoutProblems(raw), problems);
      assert.equal(JSON.stringify(raw), before);
    });
  }
});

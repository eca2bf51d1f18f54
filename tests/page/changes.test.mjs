// The change summary and the merge of the phone's changes, on small layouts built here.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { describePhoneChanges, summarizeChanges } from '../../src/frontend/changes.js';
import { mergeLayouts } from '../../src/frontend/merge.js';

const app = (id, name = id) => ({ bundleIdentifier: `com.example.${id}`, displayName: name, iconModDate: '2024-01-01T00:00:00Z' });
const folder = (name, ...pages) => ({ displayName: name, listType: 'folder', iconLists: pages });
const widget = (id, gridSize = 'small') => ({ containerBundleIdentifier: `com.example.${id}`, gridSize, widgetIdentifier: `com.example.${id}.w` });
const apps = (prefix, count) => Array.from({ length: count }, (_, i) => app(`${prefix}${i}`));

// Dock, then pages 1 to 6; page 5 is empty.
const base = () => [
  [app('phone', 'Phone'), app('safari', 'Safari')],
  [widget('weather', 'medium'), app('weather', 'Weather'), app('notes', 'Notes'), app('b', 'B'), app('c', 'C')],
  [app('maps', 'Maps'), folder('Travel', [app('trip', 'Trip'), app('atlas', 'Atlas')])],
  [app('g1', 'G1'), app('g2', 'G2'), app('g3', 'G3'), app('g4', 'G4'), app('x', 'X')],
  [folder('Tools', [app('t1', 'T1')], [app('t2', 'T2')]), app('y', 'Y')],
  [],
  [app('last', 'Last')],
];

function edit(change) {
  const raw = base();
  change(raw);
  return raw;
}

const texts = (changes) => changes.map((change) => change.text).sort();

test('summarizeChanges names each change in plain words', async (t) => {
  const cases = [
    ['nothing changed', () => {}, []],
    ['an app to the dock', (raw) => raw[0].push(raw[2].shift()), ['Maps moved from Page 2 to the Dock']],
    ['apps gathered into a new folder', (raw) => raw[3].splice(0, 4, folder('Games', raw[3].slice(0, 3), [raw[3][3]])),
      ['New folder "Games" on Page 3 (4 apps)']],
    ['a folder renamed', (raw) => { raw[2][1].displayName = 'Trips'; }, ['Folder "Travel" renamed to "Trips"']],
    ['an empty page removed, later pages renumbered', (raw) => raw.splice(5, 1), ['Page 5 removed (empty)']],
    ['a widget to another page', (raw) => raw[2].push(raw[1].shift()), ['Widget "Weather" moved to Page 2']],
    ['an app into a folder on another page', (raw) => raw[2][1].iconLists[0].push(raw[1].pop()),
      ['C moved from Page 1 to folder "Travel"']],
    ['an app out of a folder', (raw) => raw[6].push(raw[4][0].iconLists[1].pop()), ['T2 moved from folder "Tools" to Page 6']],
    ['two apps swapped on a page', (raw) => { [raw[1][3], raw[1][4]] = [raw[1][4], raw[1][3]]; }, ['C moved within Page 1']],
    ['a folder dissolved onto its page', (raw) => raw[4].splice(0, 1, ...raw[4][0].iconLists.flat()),
      ['Folder "Tools" removed from Page 4']],
    ['a folder to the dock', (raw) => raw[0].push(raw[2].pop()), ['Folder "Travel" moved from Page 2 to the Dock']],
    ['a page emptied is still that page', (raw) => raw[5].push(...raw[6].splice(0)), ['Last moved from Page 6 to Page 5']],
    ['a page added', (raw) => raw.push([raw[3].pop()]), ['X moved from Page 3 to Page 7', 'Page 7 added']],
    ['an app hidden and one new', (raw) => raw[1].splice(2, 1, app('new', 'New')),
      ['New added to Page 1', 'Notes removed from Page 1']],
    ['a widget dropped', (raw) => raw[1].shift(), ['Widget "Weather" removed from Page 1']],
    ['a name that looks like markup stays text', (raw) => { raw[2][1].displayName = '<b>Go</b>'; },
      ['Folder "Travel" renamed to "<b>Go</b>"']],
  ];
  for (const [name, change, expected] of cases) {
    await t.test(name, () => assert.deepEqual(texts(summarizeChanges(base(), edit(change))), [...expected].sort()));
  }
});

test('summarizeChanges tells each change by kind and action', () => {
  const changes = summarizeChanges(base(), edit((raw) => {
    raw[0].push(raw[2].shift());
    raw[1].shift();
  }));
  assert.deepEqual(changes.map(({ kind, action }) => `${kind} ${action}`).sort(), ['app moved', 'widget removed']);
});

test('summarizeChanges never throws on odd layouts', () => {
  const odd = [
    null, undefined, 'text', 42, {}, [], [null], ['text', null, 7],
    [[null, 'x', 3, [], { unknown: { deep: [1] } }]],
    [[], [folder('No pages')], [{ displayName: 'Bad', listType: 'folder', iconLists: 'x' }]],
    [[], [{ listType: 'folder', iconLists: [null, 'x', [null, 'y', { displayName: 'nameless' }]] }]],
    [[], [{ widgetIdentifier: 'w', containerBundleIdentifier: 'c' }, { gridSize: 'huge' }, { gridSize: 7 }]],
    [[], [{ gridSize: 'small', elements: [null, 'x'] }], null, 'page'],
    [[], [{ bundleIdentifier: 42, displayIdentifier: null, displayName: { no: 1 } }]],
  ];
  for (const [i, before] of odd.entries()) {
    for (const [j, after] of [...odd, base()].entries()) {
      const changes = summarizeChanges(before, after);
      assert.ok(changes.every((change) => typeof change.text === 'string'), `layout ${i} against ${j}`);
    }
  }
});

// The icon keys of a layout in order, folders' apps included, and whether any folder sits in a folder.
function appKeys(raw) {
  const keys = [];
  for (const list of raw) {
    for (const item of list) {
      if (item?.listType === 'folder') {
        for (const inner of item.iconLists.flat()) {
          assert.notEqual(inner?.listType, 'folder', 'a folder inside a folder');
          keys.push(inner.bundleIdentifier);
        }
      } else if (item?.bundleIdentifier) {
        keys.push(item.bundleIdentifier);
      }
    }
  }
  return keys;
}

const id = (name) => `com.example.${name}`;

test('the merge keeps the edits and takes what the phone changed', async (t) => {
  const cases = [
    {
      name: 'an app installed on the phone goes where the phone put it',
      phone: (raw) => raw[3].push(app('fresh')),
      edited: (raw) => raw[0].push(raw[2].shift()),
      check: (merged) => {
        assert.deepEqual(merged[3].at(-1), app('fresh'));
        assert.deepEqual(merged[0].at(-1), app('maps', 'Maps'));
      },
    },
    {
      name: 'an app the phone added to a page the user filled pushes that page\'s last app on',
      phone: (raw) => raw[1].push(app('fresh')),
      edited: (raw) => raw[1].push(...apps('fill', 12)),
      check: (merged) => {
        assert.deepEqual(merged[1][5], app('fresh'));
        assert.deepEqual(merged[2][0], app('fill11'));
      },
    },
    {
      name: 'a home screen at its limits still keeps the new app',
      phone: (raw) => raw[1].push(app('fresh')),
      edited: (raw) => {
        raw.splice(1, raw.length, ...Array.from({ length: 15 }, (_, p) => apps(`p${p}-`, 24)));
      },
      check: (merged) => assert.ok(merged.flat().some((item) => item.bundleIdentifier === id('fresh'))),
    },
    {
      name: 'an app deleted on the phone leaves wherever the user put it',
      phone: (raw) => raw[2].shift(),
      edited: (raw) => {
        const maps = raw[2].shift();
        raw[2][0].iconLists[0].push(maps);
      },
      check: (merged) => assert.deepEqual(merged[2][0].iconLists[0].map((a) => a.displayName), ['Trip', 'Atlas']),
    },
    {
      name: 'a widget the phone left out leaves wherever the user put it',
      phone: (raw) => raw[1].shift(),
      edited: (raw) => raw[6].push(raw[1].shift()),
      check: (merged) => assert.equal(merged.flat().some((item) => item.gridSize), false),
    },
    {
      name: 'a widget new on the phone goes where the phone put it',
      phone: (raw) => raw[3].push(widget('clock')),
      edited: () => {},
      check: (merged) => assert.ok(merged[3].some((item) => JSON.stringify(item) === JSON.stringify(widget('clock')))),
    },
    {
      name: 'a folder the deletions empty goes with them',
      phone: (raw) => raw[4].splice(0, 1),
      edited: () => {},
      check: (merged) => assert.deepEqual(merged[4], [app('y', 'Y')]),
    },
    {
      name: 'a move on the phone gives way to the edit',
      phone: (raw) => raw[0].push(raw[1].pop()),
      edited: (raw) => raw[6].push(raw[1].pop()),
      check: (merged) => {
        assert.deepEqual(merged[6].at(-1), app('c', 'C'));
        assert.equal(merged[0].length, 2);
      },
    },
    {
      name: 'a move on the phone the user did not touch is taken',
      phone: (raw) => raw[0].push(raw[1].pop()),
      edited: () => {},
      check: (merged) => assert.deepEqual(merged, edit((raw) => raw[0].push(raw[1].pop()))),
    },
    {
      name: 'an app new on the phone that the edits hold already is not copied',
      phone: (raw) => raw[1].push(app('fresh')),
      edited: (raw) => raw[3].unshift(app('fresh')),
      check: (merged) => assert.deepEqual(merged[3][0], app('fresh')),
    },
    {
      name: 'one of two copies deleted on the phone',
      base: (raw) => raw[5].push(app('twice'), app('twice')),
      phone: (raw) => raw[5].pop(),
      edited: () => {},
      check: (merged) => assert.equal(appKeys(merged).filter((key) => key === id('twice')).length, 1),
    },
  ];
  for (const c of cases) {
    await t.test(c.name, () => {
      const start = base();
      c.base?.(start);
      const phone = structuredClone(start);
      c.phone(phone);
      const edited = structuredClone(start);
      c.edited(edited);
      const inputs = structuredClone([start, phone, edited]);

      const merged = mergeLayouts(start, edited, phone);
      c.check(merged);
      assert.deepEqual([start, phone, edited], inputs, 'the arguments are unchanged');
      // Every app is where one would count it: the edits, less the phone's deletions, and never
      // fewer than the phone holds.
      const count = (keys) => keys.reduce((m, k) => m.set(k, (m.get(k) ?? 0) + 1), new Map());
      const [b, p, e, m] = [start, phone, edited, merged].map((raw) => count(appKeys(raw)));
      for (const key of new Set([...b.keys(), ...p.keys(), ...e.keys(), ...m.keys()])) {
        const [inBase, onPhone, inEdits] = [b, p, e].map((counts) => counts.get(key) ?? 0);
        const expected = Math.max(onPhone,
          inEdits - Math.min(Math.max(inBase - onPhone, 0), Math.max(inEdits - onPhone, 0)));
        assert.equal(m.get(key) ?? 0, expected, key);
      }
    });
  }
});

test('the merge takes odd layouts without throwing', () => {
  for (const odd of [null, 'x', {}, [null, 'page', [null, 'text', { displayName: 'No pages', listType: 'folder' }]]]) {
    assert.ok(Array.isArray(mergeLayouts(odd, odd, base())));
    assert.ok(Array.isArray(mergeLayouts(base(), base(), odd)));
  }
  assert.deepEqual(mergeLayouts(null, null, [[app('a')]]), [[app('a')]]);
});

test('describePhoneChanges counts what the phone changed in one sentence', () => {
  const change = (kind, action) => ({ kind, action, text: '' });
  const cases = [
    [[change('app', 'moved'), change('widget', 'removed'), change('app', 'moved')], 'The iPhone moved 2 apps and left out 1 widget'],
    [[change('app', 'removed')], 'The iPhone left out 1 app'],
    [[change('page', 'removed'), change('folder', 'renamed'), change('app', 'added'), change('widget', 'moved')],
      'The iPhone moved 1 widget, left out 1 page, added 1 app and renamed 1 folder'],
    [[], 'The iPhone changed nothing'],
  ];
  for (const [changes, sentence] of cases) assert.equal(describePhoneChanges(changes), sentence);
});

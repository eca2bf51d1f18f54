// The model fuzzer: random sequences of every edit, with valid and invalid sources and targets,
// through the store, over the demo home screen and edge layouts: the edits themselves, the drop
// planner (a pointer drop mapped to an edit), the moves by destination, mass edits, the repair,
// undo and redo, and "keep my edits" merges with random changes made on the phone. After every
// step the layout must hold the same items (by key) with the same fields as since the start or
// the last merge, keep the rules it kept, and its copy to send must pass the apply's check; at
// the end, undo back to the start must give the starting layout byte for byte and redo the
// final one.
import { readFileSync } from 'node:fs';
import { MASS_EDITS, repairLayoutForPush, sanitizeLayoutForPush } from '../../../src/frontend/bulk.js';
import { planCellDrop, planItemDrop } from '../../../src/frontend/drop-plan.js';
import * as edits from '../../../src/frontend/edits.js';
import { applyBreaches, countChanges, itemCounts, keyCounts, limitBreaches } from '../../../src/frontend/invariants.js';
import { folderPages, isFolder, normaliseLayout } from '../../../src/frontend/items.js';
import { mergeLayouts } from '../../../src/frontend/merge.js';
import { app, apps, folder, storeWith, widget } from './fixtures.mjs';
import { randomKeyOrMenuEdit } from './fuzz-keys.mjs';

// mulberry32: small, fast and the same on every machine.
function randomSource(seed) {
  let state = seed >>> 0;
  const next = () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const below = (n) => Math.floor(next() * n);
  return { next, below, pick: (list) => list[below(list.length)], chance: (p) => next() < p };
}

const DEMO = JSON.parse(readFileSync(new URL('./demo-layout.json', import.meta.url), 'utf8'));
const SIZES = ['small', 'medium', 'large', 'extraLarge'];

export const LAYOUTS = {
  demo: DEMO,
  empty: [[]],
  'one page': [[app('d')], apps('a', 7)],
  'full dock': [apps('d', 4), apps('a', 20), [folder('F', apps('f', 3))]],
  'full pages': [apps('d', 3), ...Array.from({ length: 15 }, (_, p) => apps('p' + p + '-', 24))],
  'full folders': [[], [folder('Full', ...Array.from({ length: 15 }, (_, p) => apps('f' + p + '-', 9))),
    folder('Nine', apps('n', 9)), app('x'), app('y')], [folder('Other', apps('o', 9), apps('q', 9))]],
  'text and null entries': [['text', null, app('d')], ['t', null, app('a'), folder('Bare', ['in', null, app('b')]),
    { listType: 'folder', displayName: 'No pages' }], [7, app('c'), { displayName: 'Nameless' }]],
  'unknown fields': [[{ ...app('d'), extra: { nested: [1, 2] } }],
    [{ ...app('a'), 'odd/key~': true }, { unknownKind: 'x' }, { ...folder('F', [app('f')]), iconListsExtra: 1 }]],
  widgets: [[], [widget('small'), ...apps('a', 4), widget('medium'), widget('small', 'b')],
    [widget('large'), ...apps('c', 8)], [widget('extraLarge'), widget('medium')],
    [{ gridSize: 'small', elements: [{ containerBundleIdentifier: 'com.example.x' }, null] }, { gridSize: 'gigantic' }]],
};

// A place in the layout, usually an existing one, sometimes one that is not there.
function randomPlace(rng, raw) {
  const listIdx = rng.chance(0.05) ? rng.below(raw.length + 2) : rng.below(raw.length);
  const list = raw[listIdx] || [];
  const itemIdx = rng.chance(0.05) ? rng.below(list.length + 3) - 1 : rng.below(Math.max(1, list.length));
  const zone = listIdx === 0 ? 'dock' : 'page';
  const item = list[itemIdx];
  if (isFolder(item) && rng.chance(0.6)) {
    const pages = folderPages(item);
    const folderPageIdx = rng.chance(0.05) ? rng.below(pages.length + 2) : rng.below(Math.max(1, pages.length));
    const page = Array.isArray(pages[folderPageIdx]) ? pages[folderPageIdx] : [];
    return { zone: 'folder', pageIdx: listIdx - 1, itemIdx, folderPageIdx, folderAppIdx: rng.below(page.length + 1) };
  }
  return { zone: rng.chance(0.03) ? rng.pick(['page', 'dock', 'folder', 'x']) : zone, pageIdx: listIdx - 1, itemIdx };
}

function randomTarget(rng, raw) {
  const listIdx = rng.chance(0.05) ? rng.below(raw.length + 2) : rng.below(raw.length);
  const list = raw[listIdx] || [];
  return { zone: listIdx === 0 ? 'dock' : 'page', pageIdx: listIdx - 1, itemIdx: rng.below(list.length + 2) - (rng.chance(0.03) ? 2 : 0) };
}

function randomFolderPlace(rng, raw) {
  const folders = [];
  raw.forEach((list, listIdx) => list.forEach((item, itemIdx) => {
    if (isFolder(item)) folders.push({ pageIdx: listIdx - 1, itemIdx });
  }));
  return folders.length > 0 && rng.chance(0.95) ? rng.pick(folders) : randomTarget(rng, raw);
}

function randomName(rng) {
  return rng.pick(['', 'Games', '  spaced  ', 'x'.repeat(rng.below(80)), 'Ünïcödé 😀', 'tab\there']);
}

// The phone's own changes to a copy of its layout: an app updated, renamed, moved, deleted or
// installed; a widget resized or installed beside one with the same key; a folder renamed,
// emptied or made; two pages swapped.
function phoneChanges(rng, raw) {
  const phone = structuredClone(raw);
  const tops = () => phone.flatMap((list, listIdx) => list.map((item, itemIdx) => ({ list, listIdx, item, itemIdx })));
  for (let n = 1 + rng.below(3); n > 0; n--) {
    const all = tops();
    const spot = all.length ? rng.pick(all) : null;
    const lastPage = phone[phone.length - 1];
    switch (rng.below(9)) {
      case 0: if (spot && spot.item && typeof spot.item === 'object') spot.item.iconModDate = rng.below(1000); break;
      case 1: if (spot && spot.item && typeof spot.item === 'object') spot.item.displayName = 'Renamed ' + rng.below(9); break;
      case 2: if (spot) { spot.list.splice(spot.itemIdx, 1); if (phone.length > 1) rng.pick(phone.slice(1)).push(spot.item); } break;
      case 3: if (spot) spot.list.splice(spot.itemIdx, 1); break;
      case 4: if (phone.length > 1) lastPage.push({ displayName: 'New', bundleIdentifier: 'com.phone.new' + rng.below(50) }); break;
      case 5: if (spot && spot.item && spot.item.gridSize) spot.item.gridSize = rng.pick(SIZES); break;
      case 6: if (phone.length > 1) lastPage.push(widget(rng.pick(['small', 'medium']))); break;
      case 7: {
        const folders = all.filter((entry) => isFolder(entry.item));
        if (folders.length === 0) break;
        const f = rng.pick(folders);
        if (rng.chance(0.5)) f.item.displayName = 'Phone folder';
        else f.list.splice(f.itemIdx, 1, ...folderPages(f.item).flat());
        break;
      }
      default: {
        if (phone.length > 2 && rng.chance(0.5)) {
          const [i, j] = [1 + rng.below(phone.length - 1), 1 + rng.below(phone.length - 1)];
          [phone[i], phone[j]] = [phone[j], phone[i]];
        } else if (phone.length > 1) {
          const page = rng.pick(phone.slice(1));
          const appsHere = page.map((item, i) => i).filter((i) => page[i] && page[i].bundleIdentifier && !page[i].gridSize);
          if (appsHere.length >= 2) {
            const [x, y] = [appsHere[0], appsHere[1]];
            const made = { listType: 'folder', displayName: 'Made on phone', iconLists: [[page[x], page[y]]] };
            page.splice(y, 1);
            page.splice(x, 1, made);
          }
        }
      }
    }
  }
  return normaliseLayout({ raw: phone }).raw;
}

// One random edit: its name (for the report) and the function the store runs.
function randomEdit(rng, raw) {
  const s = randomPlace(rng, raw);
  const byKeys = rng.chance(0.2) && randomKeyOrMenuEdit(rng, raw, s);
  if (byKeys) return byKeys;
  const kind = rng.below(26);
  const t = randomTarget(rng, raw);
  const f = randomFolderPlace(rng, raw);
  const pages = raw.length - 1;
  switch (kind) {
    case 0: case 1: case 2: case 16: case 17: case 18: case 19: return { name: 'moveItem', args: [s, t], run: (r) => edits.moveItem(r, s, t) };
    case 3: return { name: 'createFolder', args: [s, t], run: (r) => edits.createFolder(r, s, t) };
    case 4: return { name: 'moveIntoFolder', args: [s, f], run: (r) => edits.moveIntoFolder(r, s, { zone: 'page', ...f }) };
    case 5: return { name: 'swapItems', args: [s, t], run: (r) => edits.swapItems(r, s, t) };
    case 6: {
      const dir = rng.pick(['up', 'down', 'left', 'right', 'sideways']);
      return { name: 'nudgeWidget', args: [t.pageIdx, t.itemIdx, dir], run: (r) => edits.nudgeWidget(r, t.pageIdx, t.itemIdx, dir) };
    }
    case 7: return { name: 'addPage', args: [], run: (r) => edits.addPage(r) };
    case 8: {
      const p = rng.below(pages + 1);
      return { name: 'deletePage', args: [p], run: (r) => edits.deletePage(r, p) };
    }
    case 9: {
      const [a, b] = [rng.below(pages + 1), rng.below(pages + 1)];
      return { name: 'swapPages', args: [a, b], run: (r) => edits.swapPages(r, a, b) };
    }
    case 10: {
      const name = randomName(rng);
      return { name: 'renameFolder', args: [f, name], run: (r) => edits.renameFolder(r, f, name) };
    }
    case 11: {
      const [fp, fa, after] = [rng.below(4), rng.below(10), rng.chance(0.5)];
      const from = { folderPageIdx: rng.below(3), folderAppIdx: rng.below(10) };
      return { name: 'reorderInFolder', args: [f, from, fp, fa, after], run: (r) => edits.reorderInFolder(r, f, from, fp, fa, after) };
    }
    case 12: {
      const fp = rng.below(4);
      const from = rng.chance(0.5) ? { zone: 'folder', ...f, folderPageIdx: rng.below(3), folderAppIdx: rng.below(10) } : s;
      return { name: 'dropIntoFolderPage', args: [f, from, fp], run: (r) => edits.dropIntoFolderPage(r, f, from, fp) };
    }
    case 13: {
      const add = rng.chance(0.5);
      const fp = rng.below(4);
      return add ? { name: 'addFolderPage', args: [f], run: (r) => edits.addFolderPage(r, f) }
        : { name: 'removeFolderPage', args: [f, fp], run: (r) => edits.removeFolderPage(r, f, fp) };
    }
    case 14: {
      const action = rng.pick(Object.keys(MASS_EDITS));
      return { name: action, args: [], run: MASS_EDITS[action] };
    }
    case 20: case 21: {
      const zone = rng.pick(['left', 'center', 'right']);
      return { name: 'planItemDrop', args: [s, t, zone], run: (r) => planItemDrop(r, s, t, zone).edit(r) };
    }
    case 22: {
      const cell = rng.chance(0.2) ? { zone: 'dock' } : { zone: 'page', pageIdx: t.pageIdx, insertIdx: t.itemIdx };
      return { name: 'planCellDrop', args: [s, cell], run: (r) => planCellDrop(r, s, cell).edit(r) };
    }
    case 23: return { name: 'moveToDock', args: [s], run: (r) => edits.moveToDock(r, s) };
    case 24: {
      const p = rng.below(pages + 1);
      return { name: 'moveToPage', args: [s, p], run: (r) => edits.moveToPage(r, s, p) };
    }
    case 25: return { name: 'takeOutOfFolder', args: [s], run: (r) => edits.takeOutOfFolder(r, s) };
    default: return { name: 'repair', args: [], run: (r) => repairLayoutForPush(r).length > 0 };
  }
}

// Runs `steps` random steps from `seed` on layout `name`; answers how many committed and what
// went wrong (null when nothing did).
export function fuzzOnce(name, seed, steps) {
  const rng = randomSource(seed);
  const { store, errors } = storeWith(LAYOUTS[name]);
  const start = JSON.stringify(store.raw);
  let keys = keyCounts(store.raw);
  let texts = itemCounts(store.raw);
  // The rules the layout keeps: from the start, and again after a merge, an undo or a redo (a
  // merge onto a full home screen may need a 16th page, which the apply then refuses).
  let kept = new Set(limitBreaches(store.raw));
  let committed = 0;
  for (let step = 0; step < steps; step++) {
    let stepName;
    let args = [];
    let changed;
    const roll = rng.below(100);
    if (roll < 3) {
      stepName = roll < 2 ? 'undo' : 'redo';
      changed = roll < 2 ? store.undo() : store.redo();
      // Undo or redo may cross a merge: the items are then those of the layout it returns to.
      keys = keyCounts(store.raw);
      texts = itemCounts(store.raw);
      kept = new Set(limitBreaches(store.raw));
    } else if (roll < 4) {
      const phone = phoneChanges(rng, store.base);
      stepName = 'merge';
      args = [phone];
      const merged = mergeLayouts(store.base, store.raw, phone);
      store.adoptMerge(normaliseLayout({ raw: phone }), merged);
      changed = true;
      keys = keyCounts(store.raw);
      texts = itemCounts(store.raw);
      kept = new Set(limitBreaches(store.raw));
      const sentCheck = applyBreaches(sanitizeLayoutForPush(phone), sanitizeLayoutForPush(merged))
        .filter((problem) => /^(Lost|Copied|New item)/.test(problem));
      if (sentCheck.length > 0) return { committed, finding: { layout: name, seed, step, edit: stepName, args, problems: sentCheck } };
    } else {
      const edit = randomEdit(rng, store.raw);
      stepName = edit.name;
      args = edit.args;
      changed = store.edit(edit.run);
    }
    const problems = errors.map((e) => e.operation + ': ' + e.message);
    if (changed && stepName !== 'merge' && stepName !== 'undo' && stepName !== 'redo') {
      committed++;
      problems.push(...countChanges(keys, keyCounts(store.raw)));
      problems.push(...countChanges(texts, itemCounts(store.raw)));
      problems.push(...limitBreaches(store.raw).filter((breach) => !kept.has(breach)));
      if (kept.size === 0) {
        problems.push(...applyBreaches(sanitizeLayoutForPush(store.base), sanitizeLayoutForPush(store.raw))
          .filter((problem) => !/^(Lost|Copied|New item)/.test(problem)));
      }
    }
    if (!store.raw.every(Array.isArray) || store.raw.length === 0) problems.push('raw is not a list of lists');
    if (problems.length > 0) return { committed, finding: { layout: name, seed, step, edit: stepName, args, problems } };
  }
  // The steps may end with some undone: the end is where redo leads.
  while (store.redo());
  const final = JSON.stringify(store.raw);
  while (store.undo());
  const ending = (problem) => ({ committed, finding: { layout: name, seed, step: steps, problems: [problem] } });
  if (JSON.stringify(store.raw) !== start) return ending('undo did not give the start');
  while (store.redo());
  if (JSON.stringify(store.raw) !== final) return ending('redo did not give the end');
  return { committed, finding: null };
}

// The one owner of the layout: `raw` and the rest of the layout answer, the icons, where the
// layout came from, `base` (the layout as last read from the phone or restored) and undo/redo.
// Every change ends in one 'change' event; its detail says which lists of `raw` changed (null:
// all of them). No DOM; node imports it for the tests and the fuzzer.
import { countChanges, itemCounts, limitBreaches } from './invariants.js';
import { isFolder } from './items.js';

const copyOf = (raw) => JSON.parse(JSON.stringify(raw));

const joinLists = (listTexts) => '[' + listTexts.join(',') + ']';

// Indices of the lists whose JSON texts differ, or null when the number of lists changed.
function changedLists(before, after) {
  if (before.length !== after.length) return null;
  const changed = [];
  for (let i = 0; i < after.length; i++) {
    if (before[i] !== after[i]) changed.push(i);
  }
  return changed;
}

// Each top-level folder of `before` mapped to its copy in `after`, a copy of `before`.
function folderCounterparts(before, after) {
  const counterparts = new WeakMap();
  before.forEach((list, listIdx) => list.forEach((item, itemIdx) => {
    if (isFolder(item)) counterparts.set(item, after[listIdx][itemIdx]);
  }));
  return counterparts;
}

export class Store extends EventTarget {
  #layout = null;
  #icons = {};
  #source = 'device';
  #backupFilename = null;
  #base = null;
  #undo = [];
  #redo = [];
  #locked = false;
  #counterparts = new WeakMap();
  #listTexts = null;
  #checks = null;
  #logError;

  // `logError(operation, error)` receives the exceptions thrown inside an edit.
  constructor({ logError = () => {} } = {}) {
    super();
    this.#logError = logError;
  }

  get layout() { return this.#layout; }
  get raw() { return this.#layout ? this.#layout.raw : null; }
  get icons() { return this.#icons; }
  get source() { return this.#source; }
  get backupFilename() { return this.#backupFilename; }
  get base() { return this.#base; }
  get canUndo() { return !this.#locked && this.#undo.length > 0; }
  get canRedo() { return !this.#locked && this.#redo.length > 0; }
  get undoDepth() { return this.#undo.length; }
  get redoDepth() { return this.#redo.length; }
  get locked() { return this.#locked; }

  // Adopts a layout read from the phone or restored from a backup (already normalised): a new
  // base, no history. `base` differs from the layout's raw only when edits were carried over
  // onto a layout the phone changed.
  replace(layout, { icons = this.#icons, source = 'device', backupFilename = null, base = layout.raw } = {}) {
    this.#layout = layout;
    this.#icons = icons;
    this.#source = source;
    this.#backupFilename = backupFilename;
    this.#base = copyOf(base);
    this.#undo = [];
    this.#redo = [];
    this.#counterparts = new WeakMap();
    this.#listTexts = null;
    this.#checks = null;
    this.#announce(null);
  }

  // While locked (an apply is under way) no edit, undo or redo changes anything.
  setLocked(locked) {
    this.#locked = locked;
    this.#announce([]);
  }

  // Runs `change` on a copy of `raw`. Commits the copy, with one undo step, only when `change`
  // answered true and the copy keeps every item and limit; otherwise nothing changes. Answers
  // whether it committed.
  edit(change) {
    if (!this.#layout || this.#locked) return false;
    const before = this.#layout.raw;
    const beforeTexts = this.#currentListTexts();
    const checks = this.#currentChecks();
    const after = JSON.parse(joinLists(beforeTexts));
    const counterparts = folderCounterparts(before, after);
    try {
      if (change(after) !== true) return false;
    } catch (error) {
      this.#logError('edit', error);
      return false;
    }
    // A lost or copied item is a fault in the edit: it is logged. A limit is the user's to meet.
    const afterCounts = itemCounts(after);
    const changedItems = countChanges(checks.counts, afterCounts);
    if (changedItems.length > 0) {
      this.#logError('edit', new Error(changedItems.join('; ')));
      return false;
    }
    const afterLimits = limitBreaches(after);
    if (afterLimits.some((breach) => !checks.limits.has(breach))) return false;
    const afterTexts = after.map((list) => JSON.stringify(list));
    const lists = changedLists(beforeTexts, afterTexts);
    if (lists && lists.length === 0) return false;
    this.#undo.push(beforeTexts);
    this.#redo = [];
    this.#layout = { ...this.#layout, raw: after };
    this.#listTexts = afterTexts;
    this.#checks = { counts: afterCounts, limits: new Set(afterLimits) };
    this.#counterparts = counterparts;
    this.#announce(lists);
    return true;
  }

  // The JSON text of each list of the current raw: what an undo step keeps and an edit copies.
  #currentListTexts() {
    this.#listTexts ??= this.#layout.raw.map((list) => JSON.stringify(list));
    return this.#listTexts;
  }

  // What an edit's result is checked against: the current raw's items and limit breaches.
  #currentChecks() {
    this.#checks ??= { counts: itemCounts(this.#layout.raw), limits: new Set(limitBreaches(this.#layout.raw)) };
    return this.#checks;
  }

  // The copy the last edit made of `folder`, a top-level folder of the layout before it;
  // undefined after any other change.
  counterpart(item) {
    return item !== null && typeof item === 'object' ? this.#counterparts.get(item) : undefined;
  }

  undo() { return this.#step(this.#undo, this.#redo); }
  redo() { return this.#step(this.#redo, this.#undo); }

  #step(from, to) {
    if (!this.#layout || this.#locked || from.length === 0) return false;
    const beforeTexts = this.#currentListTexts();
    const afterTexts = from.pop();
    to.push(beforeTexts);
    this.#layout = { ...this.#layout, raw: JSON.parse(joinLists(afterTexts)) };
    this.#listTexts = afterTexts;
    this.#checks = null;
    this.#counterparts = new WeakMap();
    this.#announce(changedLists(beforeTexts, afterTexts));
    return true;
  }

  #announce(lists) {
    this.dispatchEvent(new CustomEvent('change', { detail: { lists } }));
  }
}

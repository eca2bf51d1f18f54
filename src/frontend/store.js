// The one owner of the layout: `raw` and the rest of the layout answer, the icons, where the
// layout came from, `base` (the layout the edits started from: as last read from the phone,
// restored, or last written to it) and undo/redo, and the notice telling why an edit was
// refused. Every change ends in one 'change' event; its detail says which lists of `raw`
// changed (null: all of them) and, for a refusal, the notice (`refused`). No DOM; node imports
// it for the tests and the fuzzer.
import { countChanges, fieldChanges, itemCounts, keyCounts, limitBreaches } from './invariants.js';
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

// What the user is told when an edit would break a rule, by the first rule it would break.
const REFUSALS = [
  [/^Layout has/, 'No room left on the home screen'],
  [/^Dock holds a widget/, "Widgets can't go in the Dock"],
  [/^Dock holds/, 'The Dock is full'],
  [/^Folder .* (page \d+ holds|has \d+ pages)/, 'That folder is full'],
  [/widget .* at cell/, "There's no room for that widget there"],
  [/^Page \d+ holds/, 'That page is full'],
];
const REFUSED_BY_RULES = "That change would break the home screen's rules, so nothing changed";
const REFUSED_WHILE_BUSY = 'Wait until the iPhone has answered: nothing was changed';
const REFUSED_BY_FAULT = 'Something went wrong with that change, so nothing changed';

function refusalFor(breach) {
  const found = REFUSALS.find(([pattern]) => pattern.test(breach));
  return found ? found[1] : REFUSED_BY_RULES;
}

// The lists of `before` and `after` that differ, found by their JSON texts (a list that only
// changed places is the same list): only these can have lost, copied or rewritten an item.
function differingLists(before, beforeTexts, after, afterTexts) {
  const unmatched = new Map();
  beforeTexts.forEach((text, i) => {
    if (!unmatched.has(text)) unmatched.set(text, []);
    unmatched.get(text).push(i);
  });
  const gone = [];
  const came = [];
  afterTexts.forEach((text, i) => {
    const same = unmatched.get(text);
    if (same && same.length > 0) same.pop();
    else came.push(after[i]);
  });
  for (const indices of unmatched.values()) for (const i of indices) gone.push(before[i]);
  return { gone, came };
}

// Items lost, copied or new (by key), else rewritten (by JSON text), between two layouts.
// The lists that differ are enough to tell whether anything changed; the whole layouts word it.
function itemChangesBetween(before, beforeTexts, after, afterTexts) {
  const { gone, came } = differingLists(before, beforeTexts, after, afterTexts);
  if (countChanges(keyCounts(gone), keyCounts(came)).length > 0) return countChanges(keyCounts(before), keyCounts(after));
  return fieldChanges(itemCounts(gone), itemCounts(came));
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
  #unconfirmed = false;
  #notice = null;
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
  // The base is the layout last sent, not yet read back from the phone.
  get unconfirmed() { return this.#unconfirmed; }
  // Why the last refused edit changed nothing, until the next change or dismissNotice().
  get notice() { return this.#notice; }

  // Adopts a layout read from the phone or restored from a backup (already normalised): a new
  // base, no history. `base` differs from the layout's raw only when edits were carried over
  // onto a layout the phone changed.
  replace(layout, { icons = this.#icons, source = 'device', backupFilename = null, base = layout.raw } = {}) {
    this.#layout = layout;
    this.#icons = icons;
    this.#source = source;
    this.#backupFilename = backupFilename;
    this.#base = copyOf(base);
    this.#unconfirmed = false;
    this.#undo = [];
    this.#redo = [];
    this.#counterparts = new WeakMap();
    this.#listTexts = null;
    this.#checks = null;
    this.#notice = null;
    this.#announce(null);
  }

  // Takes a layout merged from the user's edits and the phone's layout `phone` (normalised):
  // the phone's layout becomes the base, the merged one is drawn, and undo goes back to the
  // edits as they were before the merge.
  adoptMerge(phone, merged, { icons = this.#icons } = {}) {
    if (!this.#layout) return;
    this.#undo.push({ texts: this.#currentListTexts(), state: this.#baseState() });
    this.#redo = [];
    this.#layout = { ...phone, raw: merged };
    this.#icons = icons;
    this.#base = copyOf(phone.raw);
    this.#unconfirmed = false;
    this.#counterparts = new WeakMap();
    this.#listTexts = null;
    this.#checks = null;
    this.#notice = null;
    this.#announce(null);
  }

  // A write succeeded but the phone's layout was not read back: what was sent, with its version,
  // is the base the next apply is checked against, until the next read.
  markWritten(sent, version) {
    if (!this.#layout) return;
    this.#base = copyOf(sent);
    this.#unconfirmed = true;
    this.#layout = { ...this.#layout };
    if (typeof version === 'string') this.#layout.version = version;
    else delete this.#layout.version;
    this.#announce([]);
  }

  dismissNotice() {
    if (this.#notice === null) return;
    this.#notice = null;
    this.#announce([]);
  }

  #refuse(message) {
    this.#notice = message;
    this.dispatchEvent(new CustomEvent('change', { detail: { lists: [], refused: message } }));
    return false;
  }

  // While locked (an apply is under way) no edit, undo or redo changes anything.
  setLocked(locked) {
    this.#locked = locked;
    this.#announce([]);
  }

  // Runs `change` on a copy of `raw`. Commits the copy, with one undo step, only when `change`
  // answered true and the copy keeps every item, field and rule; otherwise nothing changes.
  // `change` may answer a text instead: the reason it refused, which becomes the notice, as does
  // the rule a copy would break. Answers whether it committed.
  edit(change) {
    if (!this.#layout) return false;
    if (this.#locked) return this.#refuse(REFUSED_WHILE_BUSY);
    const before = this.#layout.raw;
    const beforeTexts = this.#currentListTexts();
    const checks = this.#currentChecks();
    const after = JSON.parse(joinLists(beforeTexts));
    const counterparts = folderCounterparts(before, after);
    let answer;
    try {
      answer = change(after);
    } catch (error) {
      this.#logError('edit', error);
      return this.#refuse(REFUSED_BY_FAULT);
    }
    if (typeof answer === 'string') return this.#refuse(answer);
    if (answer !== true) return false;
    // An item lost, copied or rewritten is a fault in the edit: it is logged. A rule is the
    // user's to keep.
    const afterListTexts = after.map((list) => JSON.stringify(list));
    const changedItems = itemChangesBetween(before, beforeTexts, after, afterListTexts);
    if (changedItems.length > 0) {
      this.#logError('edit', new Error(changedItems.join('; ')));
      return this.#refuse(REFUSED_BY_FAULT);
    }
    const afterLimits = limitBreaches(after);
    const newBreach = afterLimits.find((breach) => !checks.limits.has(breach));
    if (newBreach) return this.#refuse(refusalFor(newBreach));
    const lists = changedLists(beforeTexts, afterListTexts);
    if (lists && lists.length === 0) return false;
    this.#undo.push(beforeTexts);
    this.#redo = [];
    this.#layout = { ...this.#layout, raw: after };
    this.#listTexts = afterListTexts;
    this.#checks = { limits: new Set(afterLimits) };
    this.#counterparts = counterparts;
    this.#notice = null;
    this.#announce(lists);
    return true;
  }

  // The JSON text of each list of the current raw: what an undo step keeps and an edit copies.
  #currentListTexts() {
    this.#listTexts ??= this.#layout.raw.map((list) => JSON.stringify(list));
    return this.#listTexts;
  }

  // What an edit's result is checked against: the current raw's limit breaches.
  #currentChecks() {
    this.#checks ??= { limits: new Set(limitBreaches(this.#layout.raw)) };
    return this.#checks;
  }

  // The copy the last edit made of `folder`, a top-level folder of the layout before it;
  // undefined after any other change.
  counterpart(item) {
    return item !== null && typeof item === 'object' ? this.#counterparts.get(item) : undefined;
  }

  undo() { return this.#step(this.#undo, this.#redo); }
  redo() { return this.#step(this.#redo, this.#undo); }

  // What a merge changes besides `raw`: the base and the rest of the layout answer (its version).
  #baseState() {
    const { raw, ...answer } = this.#layout;
    return { base: this.#base, answer, unconfirmed: this.#unconfirmed };
  }

  // An undo step is the lists' texts, or, for a merge, {texts, state}: stepping over a merge
  // takes the base back with the edits, so the next apply meets the phone's changes again.
  #step(from, to) {
    if (!this.#layout || this.#locked || from.length === 0) return false;
    const beforeTexts = this.#currentListTexts();
    const entry = from.pop();
    const afterTexts = Array.isArray(entry) ? entry : entry.texts;
    if (Array.isArray(entry)) {
      to.push(beforeTexts);
    } else {
      to.push({ texts: beforeTexts, state: this.#baseState() });
      this.#base = entry.state.base;
      this.#unconfirmed = entry.state.unconfirmed;
      this.#layout = { ...entry.state.answer, raw: this.#layout.raw };
    }
    this.#layout = { ...this.#layout, raw: JSON.parse(joinLists(afterTexts)) };
    this.#listTexts = afterTexts;
    this.#checks = null;
    this.#counterparts = new WeakMap();
    this.#notice = null;
    this.#announce(changedLists(beforeTexts, afterTexts));
    return true;
  }

  #announce(lists) {
    this.dispatchEvent(new CustomEvent('change', { detail: { lists } }));
  }
}

// "Apply to iPhone": checks the phone, refuses text the phone cannot receive, repairs what breaks
// the home screen's limits (drawn, one undo step, nothing sent), checks the invariants, sends a
// cleaned copy and adopts what the phone reads back with its icons. The store is locked from the
// send to the read-back, so no edit can slip in between.
import { showError, showInfo, showProblem } from './banner.js';
import { repairLayoutForPush, repairPlacement, sanitizeLayoutForPush } from './bulk.js';
import { hideApplyResult, showApplyResult } from './apply-result.js';
import { summarizeChanges } from './changes.js';
import { askAboutConflict } from './conflict-dialog.js';
import { applyBreaches, placementBreaches } from './invariants.js';
import { isObject, normaliseLayout } from './items.js';
import { mergeLayouts } from './merge.js';
import { unsendableTextProblem } from './sendable-text.js';
import { api, el, logError, postJson } from './shell.js';

const APPLY_BUTTON_TEXT = 'Apply to iPhone';

// `style` marks the button: 'busy', 'warn', 'failed' or '' for none.
function setApplyText(text, style = '') {
  const button = el['btn-apply'];
  button.textContent = text;
  button.classList.toggle('apply-busy', style === 'busy');
  button.classList.toggle('apply-warn', style === 'warn');
  button.classList.toggle('apply-failed', style === 'failed');
}

// A visible repair is drawn and kept as one undoable step, so the user can review it. The
// placement of widgets is repaired only when the user agreed to it ("Fix and apply"); that
// repair alone does not stop the apply. Answers the repairs that need a review.
function validateLayout(store, fixPlacement) {
  let messages = [];
  let placement = [];
  store.edit((raw) => {
    messages = repairLayoutForPush(raw);
    placement = fixPlacement ? repairPlacement(raw) : [];
    return messages.length + placement.length > 0;
  });
  if (placement.length > 0) console.warn('Placement fixes:\n' + placement.join('\n'));
  return messages;
}

// A layout that puts widgets where the phone does not is named, and fixed only when the user
// agrees: the button offers "Fix and apply". Answers whether the apply stops to ask.
function offerPlacementFix(store, session) {
  const breaches = placementBreaches(store.raw);
  if (breaches.length === 0 || session.fixOffered) return false;
  session.offerFix(true);
  showInfo("This layout puts widgets where the iPhone doesn't",
    breaches.join('; ') + '. "Fix and apply" moves them where the iPhone takes them.');
  setApplyText('Fix and apply', 'warn');
  return true;
}

async function phoneIsAttached() {
  let status;
  try {
    status = await api('/api/device');
  } catch {
    showError({ code: 'device_comm' });
    return false;
  }
  if (status && status.connected) return true;
  showError({ code: 'no_device' });
  return false;
}

// The phone's icons; those already known when they cannot be read.
async function readIcons(store) {
  try {
    return await api('/api/icons/batch');
  } catch (err) {
    logError('load_icons', err);
    return store.icons;
  }
}

// The phone's answer after the send, adopted with its icons in one step. Icons that cannot be
// read leave the ones already known; the layout is still the phone's. The mark of a restored
// backup stays. Answers whether the layout was read back.
async function loadBack(store) {
  let answer;
  try {
    answer = await api('/api/layout?postpush=1');
  } catch {
    showInfo('Apply succeeded', "Couldn't load back from your phone. Reconnect and tap Load to verify your layout.");
    return false;
  }
  store.replace(normaliseLayout(answer), { icons: await readIcons(store), source: 'device', backupFilename: store.backupFilename });
  return true;
}

// The phone changed since the edits started from it, and nothing was written. The dialog lists
// what keeping the edits would take from the phone: exactly what the merge changes in them.
// Answers whether to apply again: the user kept the edits, merged with the phone's layout, which
// is the new base. The merge is made once the icons are in, from the edits as they are then, so
// an edit made meanwhile is part of it; it is one undo step.
async function settleConflict(store, phoneAnswer) {
  const phone = normaliseLayout(phoneAnswer);
  const preview = mergeLayouts(store.base, store.raw, phone.raw);
  const choice = await askAboutConflict(summarizeChanges(store.raw, preview));
  if (choice === 'keep') {
    const icons = await readIcons(store);
    store.adoptMerge(phone, mergeLayouts(store.base, store.raw, phone.raw), { icons });
    return true;
  }
  if (choice === 'load') store.replace(phone, { icons: await readIcons(store), source: 'device' });
  return false;
}

// The invariants once more, on the copy that would be sent: an item lost or copied since the
// layout the edits started from, or a rule the repair could not meet, stops the send.
function breachesAfterRepair(store) {
  const breaches = applyBreaches(sanitizeLayoutForPush(store.base), sanitizeLayoutForPush(store.raw));
  if (breaches.length === 0) return false;
  logError('apply_check', new Error(breaches.join('; ')));
  showProblem("Couldn't apply changes", 'The layout failed a safety check, so nothing was sent. Your phone is unchanged.');
  return true;
}

// The cleaned layout, with the version of the phone's layout the edits started from. A layout
// restored from a backup names none: applying it is meant to replace whatever the phone holds.
function applyRequest(store) {
  const request = { raw: sanitizeLayoutForPush(store.raw) };
  const { version } = store.layout;
  if (store.source === 'device' && typeof version === 'string') request.base = version;
  // The phone it was read from or fitted to, so that it never reaches another one unfitted.
  if (store.source === 'device' && typeof store.layout.udid === 'string') request.baseUdid = store.layout.udid;
  return request;
}

// `session` says that an apply is under way, so the buttons follow.
export async function applyLayout(store, session) {
  if (!store.layout || session.applying) return;
  session.setApplying(true);
  try {
    while (await runApply(store, session));
  } finally {
    store.setLocked(false);
    session.setApplying(false);
  }
}

// Answers true when the apply should run again (a conflict the user settled by keeping the edits).
async function runApply(store, session) {
  hideApplyResult();
  if (store.source === 'backup') {
    showInfo('Applying from backup', "Apps you've deleted since this backup was saved will be skipped by iOS.");
  }
  setApplyText('Checking device...', 'busy');
  if (!(await phoneIsAttached())) {
    setApplyText(APPLY_BUTTON_TEXT);
    return;
  }
  // Text the phone cannot receive is refused, not repaired.
  const unsendable = unsendableTextProblem(store.raw);
  if (unsendable) {
    showProblem("Couldn't apply changes", unsendable);
    setApplyText(APPLY_BUTTON_TEXT);
    return;
  }
  setApplyText('Validating...', 'busy');
  if (offerPlacementFix(store, session)) return;
  const fixes = validateLayout(store, session.fixOffered);
  session.offerFix(false);
  if (fixes.length > 0) {
    console.warn('Pre-push fixes:\n' + fixes.join('\n'));
    setApplyText('Fixed layout — apply again', 'warn');
    return;
  }
  if (breachesAfterRepair(store)) {
    setApplyText(APPLY_BUTTON_TEXT);
    return;
  }
  store.setLocked(true);
  setApplyText('Applying...', 'busy');
  const request = applyRequest(store);
  let written;
  try {
    written = await postJson('/api/layout/apply', request);
  } catch (err) {
    if (err.code === 'layout_changed' && isObject(err.body) && isObject(err.body.layout)) {
      store.setLocked(false);
      setApplyText(APPLY_BUTTON_TEXT);
      return settleConflict(store, err.body.layout);
    }
    setApplyText('Apply failed — try again', 'failed');
    logError('push_layout', err);
    showError(err);
    return;
  }
  setApplyText('Applied! Loading back...', 'busy');
  // Phones may leave out or move what they were sent; the user is told what the phone made of it.
  if (await loadBack(store)) {
    const changed = summarizeChanges(request.raw, store.raw);
    if (changed.length > 0) showApplyResult(changed);
  } else {
    // The write went through: what was sent is what the next apply starts from.
    store.markWritten(request.raw, isObject(written) ? written.version : undefined);
  }
  setApplyText(APPLY_BUTTON_TEXT);
}

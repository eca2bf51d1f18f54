// Builds the page and wires it: the layout's store and the page's session, and one place that
// redraws from each one's change event.
import { announce } from './announcer.js';
import { applyLayout } from './apply.js';
import { applyToEveryPhone, bindApplyAll } from './apply-all.js';
import { bindApplyResult } from './apply-result.js';
import { bindBackups, restoreBeforeApply } from './backups.js';
import { bindBannerAndFooter, showInfo } from './banner.js';
import { MASS_EDITS } from './bulk.js';
import { renderButtons } from './buttons.js';
import { bindChangesPanel, refreshChanges } from './changes-panel.js';
import { bindConflictDialog } from './conflict-dialog.js';
import { bindDevice, checkDevice, enterEditor, forgetDismissedNotices, leaveEditor, showOnboarding } from './device.js';
import { bindDragAndDrop } from './drag-drop.js';
import { bindDropdowns } from './dropdowns.js';
import * as edits from './edits.js';
import { bindFitNotice, refreshFitNotice } from './fit-notice.js';
import { bindFolderWindow, openFolder, refreshFolderWindow, renderFolderWindow } from './folder-window.js';
import { bindGridFocus, focusedPlace, restoreFocus, updateTabStops } from './grid-focus.js';
import { renderGrid } from './grid-view.js';
import { bindKeyboardMoves, cancelMove } from './keyboard-move.js';
import { bindAppListFocus } from './list-focus.js';
import { loadLayout, showEditorFrame } from './loader.js';
import { attachedPhones, bindPhones, refreshPhones } from './phones.js';
import { bindSearch, refreshAppList, refreshSearchMarks } from './search.js';
import { captureUncaughtErrors, delegate, el, hide, logError } from './shell.js';
import { Session } from './session.js';
import { Store } from './store.js';
import { bindTileMenu } from './tile-menu.js';
import { scheduleUpdateCheck } from './update-banner.js';

captureUncaughtErrors();

export const store = new Store({ logError });
export const session = new Session();

function refreshButtons() {
  renderButtons(el, {
    hasLayout: store.layout !== null,
    canUndo: store.canUndo,
    canRedo: store.canRedo,
    connected: session.connected,
    loading: session.loading,
    applying: session.applying,
    phoneCount: attachedPhones().length,
  });
}

session.addEventListener('change', refreshButtons);

// Why keys do not move tiles now, or null when they do.
function busyReason() {
  if (session.loading) return 'Loading from the iPhone. Tiles can be moved again when it is done.';
  if (session.applying || store.locked) return 'Applying to the iPhone. Tiles can be moved again when it is done.';
  return null;
}

// Shows a layout that is not (yet) the store's, {raw, icons}: a keyboard move in flight.
function drawView(view, lists) {
  renderGrid(view, lists);
  renderFolderWindow(view, session);
  refreshSearchMarks(view);
  updateTabStops();
}

function openFolderAt(place) {
  openFolder(store, session, place.pageIdx, place.itemIdx);
}

function renameFolderAt(place) {
  openFolderAt(place);
  el['folder-name'].focus();
  document.getSelection().selectAllChildren(el['folder-name']);
}

const keyUi = {
  store,
  busy: busyReason,
  draw: drawView,
  openFolder: openFolderAt,
  act: (action, place) => (action === 'rename-folder' ? renameFolderAt(place) : openFolderAt(place)),
};

store.addEventListener('change', (event) => {
  if (event.detail.refused) showInfo(event.detail.refused, '');
  cancelMove(keyUi, true);
  const focus = focusedPlace();
  renderGrid(store, event.detail.lists);
  refreshSearchMarks(store);
  refreshAppList(store);
  refreshFolderWindow(store, session);
  refreshChanges(store);
  refreshFitNotice(store);
  refreshButtons();
  updateTabStops();
  restoreFocus(focus);
});

// Ctrl+Z and Ctrl+Shift+Z undo and redo layout edits, except while typing: a text field keeps
// its own undo.
function isTyping(target) {
  return target instanceof Element && (target.isContentEditable || target.matches('input, textarea, select'));
}

function onUndoShortcut(event) {
  const isUndoKey = (event.ctrlKey || event.metaKey) && !event.altKey && String(event.key).toLowerCase() === 'z';
  if (!isUndoKey || isTyping(event.target) || session.busy) return;
  event.preventDefault();
  const redo = event.shiftKey;
  announceStep(redo, redo ? store.redo() : store.undo());
}

function announceStep(redo, done) {
  if (redo) announce(done ? 'Redone.' : 'Nothing to redo.');
  else announce(done ? 'Undone.' : 'Nothing to undo.');
}

// Load and Apply say how they ended; their errors appear in the error banner, an alert.
async function loadAndSay() {
  const before = store.layout;
  await loadLayout(store, session);
  if (store.layout !== before) announce('Loaded the home screen from the iPhone: ' + (store.raw.length - 1) + ' pages.');
}

async function applyAndSay() {
  const before = store.layout;
  await applyLayout(store, session);
  const text = el['btn-apply'].textContent;
  if (text !== 'Apply to iPhone') announce(text);
  else if (store.layout !== before) announce('Applied to the iPhone. The editor shows the home screen the iPhone reports.');
}

function bindEditorControls() {
  el['btn-undo'].addEventListener('click', () => announceStep(false, store.undo()));
  el['btn-redo'].addEventListener('click', () => announceStep(true, store.redo()));
  document.addEventListener('keydown', onUndoShortcut, true);
  el['btn-refresh'].addEventListener('click', loadAndSay);
  el['btn-apply'].addEventListener('click', applyAndSay);
  el['btn-apply-all'].addEventListener('click', () =>
    applyToEveryPhone(store, session, () => loadLayout(store, session)));

  const row = el['pages-row'];
  delegate(row, 'click', '.add-page-screen', () => store.edit((raw) => edits.addPage(raw)));
  delegate(row, 'keydown', '.add-page-screen', (event) => {
    if (event.key !== 'Enter' && event.key !== ' ') return;
    event.preventDefault();
    if (store.edit((raw) => edits.addPage(raw))) announce('Added Page ' + (store.raw.length - 1) + '.');
  });
  delegate(row, 'click', '[data-page-action]', (event, button) => {
    const pageIdx = Number(button.dataset.pageIdx);
    const action = button.dataset.pageAction;
    if (action === 'delete') store.edit((raw) => edits.deletePage(raw, pageIdx));
    else store.edit((raw) => edits.swapPages(raw, pageIdx, action === 'swap-left' ? pageIdx - 1 : pageIdx + 1));
  });
  delegate(row, 'click', '.nudge-btn', (event, button) => {
    event.stopPropagation();
    const tile = button.closest('.grid-item');
    const pageIdx = Number(tile.dataset.pageIdx);
    const itemIdx = Number(tile.dataset.itemIdx);
    store.edit((raw) => edits.nudgeWidget(raw, pageIdx, itemIdx, button.dataset.direction));
  });

  el['btn-mass-edit'].addEventListener('click', () => el['mass-edit-menu'].classList.toggle('hidden'));
  delegate(el['mass-edit-menu'], 'click', '[data-action]', (event, option) => {
    hide(el['mass-edit-menu']);
    const { action } = option.dataset;
    if (Object.prototype.hasOwnProperty.call(MASS_EDITS, action)) store.edit(MASS_EDITS[action]);
  });
  document.addEventListener('click', (event) => {
    if (!el['mass-edit-dropdown'].contains(event.target)) hide(el['mass-edit-menu']);
  });
}

function bindEntryAndExit() {
  el['btn-onboarding-read'].addEventListener('click', () => {
    enterEditor(session);
    showEditorFrame(store.layout !== null);
    refreshButtons();
    refreshPhones();
  });
  el['btn-eject'].addEventListener('click', () => {
    leaveEditor();
    refreshPhones();
  });
}

bindBannerAndFooter();
bindEditorControls();
bindChangesPanel();
bindConflictDialog();
bindDragAndDrop(store, session);
bindFolderWindow(store, session);
bindGridFocus();
bindAppListFocus();
bindDropdowns();
bindKeyboardMoves(keyUi);
bindTileMenu(keyUi);
bindSearch(store, session, () => refreshFolderWindow(store, session));
bindBackups(store, () => showEditorFrame(true));
bindApplyResult(() => restoreBeforeApply(store, () => showEditorFrame(true)));
bindDevice();
bindEntryAndExit();
bindFitNotice();
bindApplyAll();
bindPhones(store, {
  onChange: (switched) => {
    if (switched) checkDevice();
    refreshButtons();
  },
  loadChosenLayout: () => loadLayout(store, session),
});
scheduleUpdateCheck();

forgetDismissedNotices();
showOnboarding();

// Builds the page and wires it: the layout's store and the page's session, and one place that
// redraws from each one's change event.
import { applyLayout } from './apply.js';
import { applyToEveryPhone, bindApplyAll, isApplyingAll } from './apply-all.js';
import { bindApplyResult } from './apply-result.js';
import { bindBackups, restoreBeforeApply } from './backups.js';
import { bindBannerAndFooter, showInfo } from './banner.js';
import { MASS_EDITS } from './bulk.js';
import { renderButtons } from './buttons.js';
import { bindChangesPanel, refreshChanges } from './changes-panel.js';
import { bindConflictDialog } from './conflict-dialog.js';
import { bindDevice, checkDevice, enterEditor, forgetDismissedNotices, leaveEditor, showOnboarding } from './device.js';
import { bindDragAndDrop } from './drag-drop.js';
import * as edits from './edits.js';
import { bindFitNotice, refreshFitNotice } from './fit-notice.js';
import { bindFolderWindow, refreshFolderWindow } from './folder-window.js';
import { renderGrid } from './grid-view.js';
import { loadLayout, showEditorFrame } from './loader.js';
import { attachedPhones, bindPhones, refreshPhones } from './phones.js';
import { bindSearch, refreshAppList, refreshSearchMarks } from './search.js';
import { captureUncaughtErrors, delegate, el, hide, logError } from './shell.js';
import { Session } from './session.js';
import { Store } from './store.js';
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
  });
  // Beside Apply while several phones are attached; enabled when Apply is.
  el['btn-apply-all'].classList.toggle('hidden', attachedPhones().length < 2);
  el['btn-apply-all'].disabled = el['btn-apply'].disabled;
}

session.addEventListener('change', refreshButtons);

store.addEventListener('change', (event) => {
  if (event.detail.refused) showInfo(event.detail.refused, '');
  renderGrid(store, event.detail.lists);
  refreshSearchMarks(store);
  refreshAppList(store);
  refreshFolderWindow(store, session);
  refreshChanges(store);
  refreshFitNotice(store);
  refreshButtons();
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
  if (event.shiftKey) store.redo();
  else store.undo();
}

function bindEditorControls() {
  el['btn-undo'].addEventListener('click', () => store.undo());
  el['btn-redo'].addEventListener('click', () => store.redo());
  document.addEventListener('keydown', onUndoShortcut, true);
  el['btn-refresh'].addEventListener('click', () => loadLayout(store, session));
  el['btn-apply'].addEventListener('click', () => applyLayout(store, session));
  el['btn-apply-all'].addEventListener('click', () =>
    applyToEveryPhone(store, () => session.setApplying(isApplyingAll()), () => loadLayout(store, session)));

  const row = el['pages-row'];
  delegate(row, 'click', '.add-page-screen', () => store.edit((raw) => edits.addPage(raw)));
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

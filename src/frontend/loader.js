// "Load from iPhone" and the editor's frame: reads the home screen, then its icons, and hands
// both to the store at once. A failed load changes nothing, so unapplied edits survive an
// unplugged cable.
import { showError, showInfo } from './banner.js';
import { limitBreaches } from './invariants.js';
import { normaliseLayout } from './items.js';
import { api, el, hide, logError, show } from './shell.js';

function showProgress(text) {
  el['loading-text'].textContent = text;
  show(el.loading);
}

// The editor shows the layout once there is one, else the placeholder.
export function showEditorFrame(hasLayout) {
  show(el.editor);
  el['empty-placeholder'].classList.toggle('hidden', hasLayout);
  el['pages-row'].classList.toggle('hidden', !hasLayout);
  el['dock-section'].classList.toggle('hidden', !hasLayout);
}

// A home screen read from the phone that already breaks a rule is drawn as it is and named once;
// the apply offers to fix it.
function noticeBrokenRules(raw) {
  const breaches = limitBreaches(raw);
  if (breaches.length === 0) return;
  showInfo("This home screen breaks some of the iPhone's rules", breaches.join('; ') + '. Apply offers to fix it.');
}

// The phone's icons, or the ones already known when they cannot be read: missing ones show
// empty frames.
export async function iconsOrKnown(store) {
  try {
    return await api('/api/icons/batch');
  } catch {
    return store.icons;
  }
}

// `session` says that a load is under way, so the buttons follow.
export async function loadLayout(store, session) {
  if (session.loading) return;
  session.setLoading(true);
  showProgress('Reading your home screen...');
  try {
    const answer = await api('/api/layout');
    showProgress('Loading icons...');
    const icons = await api('/api/icons/batch');
    store.replace(normaliseLayout(answer), { icons, source: 'device' });
    session.offerFix(false);
    showEditorFrame(true);
    noticeBrokenRules(store.raw);
  } catch (err) {
    logError('load_layout', err);
    showError(err);
  } finally {
    hide(el.loading);
    session.setLoading(false);
  }
}

// "Apply to every iPhone…": the editor's layout fitted to each attached trusted phone and applied
// to all of them at once, each with its own backups and its result read back; one line per phone.
import { summarizeChanges } from './changes.js';
import { sanitizeLayoutForPush } from './bulk.js';
import { attachedPhones, phoneLabel } from './phones.js';
import { api, createTextElement, el, hide, postJson, show } from './shell.js';

function leftOutText(fitted) {
  const leftOut = Array.isArray(fitted.leftOut) ? fitted.leftOut : [];
  if (leftOut.length === 0) return '';
  return ' with ' + leftOut.length + (leftOut.length === 1 ? ' app' : ' apps') + ' left out: ' + leftOut.join(', ');
}

// One phone's whole road; never throws.
async function applyToPhone(raw, phone) {
  const label = phoneLabel(phone);
  if (!phone.trusted) return { ok: false, text: label + ': not trusted, skipped' };
  const query = '?udid=' + encodeURIComponent(phone.udid);
  try {
    const fitted = await postJson('/api/layout/fit' + query, { raw });
    await postJson('/api/layout/apply' + query, { raw: fitted.raw, base: fitted.version, baseUdid: phone.udid });
    const back = await api('/api/layout' + query + '&postpush=1');
    const differences = summarizeChanges(fitted.raw, back.raw).length;
    if (differences > 0) return { ok: false, text: label + ': applied, but it shows ' + differences + ' differences from what was sent' };
    return { ok: true, text: label + ': applied' + leftOutText(fitted) };
  } catch (err) {
    return { ok: false, text: label + ': failed — ' + (err.detail || err.message || 'no answer') };
  }
}

function showResults(results) {
  const failed = results.filter((result) => !result.ok).length;
  el['apply-all-title'].textContent = failed === 0
    ? 'Every iPhone took the layout'
    : failed + (failed === 1 ? ' iPhone did' : ' iPhones did') + ' not take the layout';
  el['apply-all-list'].replaceChildren(
    ...results.map((result) => createTextElement('li', result.ok ? 'change-row apply-all-ok' : 'change-row apply-all-failed', result.text)));
  show(el['apply-all-result']);
}

// The run is the session's apply under way; `onDone()` is told after the results are shown (the
// chosen phone's layout changed too).
export async function applyToEveryPhone(store, session, onDone) {
  const phones = attachedPhones();
  if (!store.layout || session.busy || phones.length < 2) return;
  const question = 'Apply this layout to all ' + phones.length + ' iPhones? Each gets it fitted to its own apps: apps it ' +
    "lacks are left out and its own apps are kept after the last page. Each phone's layout is backed up first.";
  if (!window.confirm(question)) return;
  session.setApplying(true);
  hide(el['apply-all-result']);
  try {
    const raw = sanitizeLayoutForPush(store.raw);
    showResults(await Promise.all(phones.map((phone) => applyToPhone(raw, phone))));
  } finally {
    session.setApplying(false);
  }
  await onDone();
}

export function bindApplyAll() {
  el['apply-all-dismiss'].addEventListener('click', () => hide(el['apply-all-result']));
}

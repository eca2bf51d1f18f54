// The Backups panel: the list by day, restoring one into the editor and clearing them.
import { showError } from './banner.js';
import { isObject, normaliseLayout } from './items.js';
import { iconsOrKnown } from './loader.js';
import { openFitted, otherPhoneNodes, splitByPhone, toggleOtherPhone } from './other-backups.js';
import { api, createButton, createTextElement, delegate, el, hide, isShown, logError, postJson, show } from './shell.js';

const BACKUPS_SHOWN_AT_FIRST = 20;
const CLEAR_ARMED_MS = 3000;
const BEFORE_APPLY_LABEL = 'Before apply';
const BACKUP_TAG_STYLES = { 'Original layout': 'tag-original', 'Applied to iPhone': 'tag-applied', [BEFORE_APPLY_LABEL]: 'tag-replaced' };

let allBackups = [];
let showAllBackups = false;
const collapsedGroups = new Set();
let clearArmed = false;
let clearDisarmTimer = null;

function textField(entry, field) {
  return typeof entry[field] === 'string' ? entry[field] : '';
}

function backupDate(entry) {
  const seconds = Number(entry.timestamp);
  return new Date(Number.isFinite(seconds) ? seconds * 1000 : 0);
}

function sameCalendarDay(a, b) {
  return a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();
}

function daysBefore(date, days) {
  const earlier = new Date(date);
  earlier.setDate(earlier.getDate() - days);
  return earlier;
}

// "Today", "Yesterday", the weekday within the last seven days (to the clock time), else "Older".
function backupDayLabel(when, now = new Date()) {
  if (sameCalendarDay(when, now)) return 'Today';
  if (sameCalendarDay(when, daysBefore(now, 1))) return 'Yesterday';
  if (when >= daysBefore(now, 7)) return when.toLocaleDateString(undefined, { weekday: 'long' });
  return 'Older';
}

function backupTimeText(when, dayLabel) {
  const time = when.toLocaleTimeString(undefined, { hour: 'numeric', minute: '2-digit' });
  if (dayLabel !== 'Older') return time;
  return when.toLocaleDateString(undefined, { month: 'short', day: 'numeric' }) + ' ' + time;
}

// Consecutive entries with the same day label form one group.
function groupBackupsByDay(entries) {
  const now = new Date();
  const groups = [];
  for (const entry of entries) {
    const when = backupDate(entry);
    const label = backupDayLabel(when, now);
    if (groups.length === 0 || groups[groups.length - 1].label !== label) groups.push({ label, rows: [] });
    groups[groups.length - 1].rows.push({ entry, when });
  }
  return groups;
}

function createGroupHeader(group) {
  const collapsed = collapsedGroups.has(group.label);
  const header = createButton('', '', 'backup-group-header');
  header.dataset.label = group.label;
  header.append(
    createTextElement('span', 'backup-group-toggle', collapsed ? '▶' : '▼'),
    createTextElement('span', 'backup-group-label', group.label),
    createTextElement('span', 'backup-group-count', '(' + group.rows.length + ')'));
  return header;
}

function createBackupRow(store, { entry, when }, dayLabel) {
  const label = textField(entry, 'label');
  const device = textField(entry, 'device');
  const filename = textField(entry, 'filename');
  const active = filename !== '' && filename === store.backupFilename;
  const original = label === 'Original layout';

  const row = document.createElement('div');
  row.className = 'backup-row';
  row.classList.toggle('original', original);
  row.classList.toggle('active', active);

  const tags = document.createElement('div');
  tags.className = 'backup-tags';
  tags.appendChild(createTextElement('span', 'backup-tag ' + (BACKUP_TAG_STYLES[label] || 'tag-read'), label));
  if (device) tags.appendChild(createTextElement('span', 'backup-device', device));
  if (active) tags.appendChild(createTextElement('span', 'backup-active-tag', 'Active'));
  const info = document.createElement('div');
  info.className = 'backup-info';
  info.append(tags, createTextElement('span', 'backup-time', backupTimeText(when, dayLabel)));

  const button = createButton(active ? 'Active' : original ? 'Restore original' : 'Restore', '', 'btn btn-small backup-restore');
  button.disabled = active;
  button.dataset.filename = filename;
  button.dataset.device = device;
  row.append(info, button);
  return row;
}

// The chosen phone's backups by day, then the other phones' (see other-backups.js).
function renderBackupsList(store) {
  const list = el['backups-list'];
  const footer = el['backups-footer'];
  const { own, others } = splitByPhone(allBackups);
  if (allBackups.length === 0) {
    list.replaceChildren(createTextElement('div', 'backups-note', 'No backups yet'));
    hide(footer);
    return;
  }
  const visible = showAllBackups ? own : own.slice(0, BACKUPS_SHOWN_AT_FIRST);
  const nodes = [];
  if (own.length === 0) nodes.push(createTextElement('div', 'backups-note', 'No backups of this iPhone yet'));
  for (const group of groupBackupsByDay(visible)) {
    nodes.push(createGroupHeader(group));
    if (!collapsedGroups.has(group.label)) nodes.push(...group.rows.map((row) => createBackupRow(store, row, group.label)));
  }
  nodes.push(...otherPhoneNodes(others));
  list.replaceChildren(...nodes);
  const showAll = el['btn-backups-show-all'];
  showAll.textContent = 'Show all (' + own.length + ')';
  showAll.classList.toggle('hidden', visible.length === own.length);
  show(footer);
}

async function loadBackupsList(store) {
  el['backups-list'].replaceChildren(createTextElement('div', 'backups-note', 'Loading...'));
  let answer;
  try {
    answer = await api('/api/backups');
  } catch (err) {
    logError('load_backups', err);
    el['backups-list'].replaceChildren(createTextElement('div', 'backups-note', 'Failed to load backups'));
    hide(el['backups-footer']);
    return;
  }
  allBackups = Array.isArray(answer) ? answer.filter(isObject) : [];
  renderBackupsList(store);
}

function toggleBackups(store) {
  if (isShown(el['backups-menu'])) {
    hide(el['backups-menu']);
    return;
  }
  showAllBackups = false;
  show(el['backups-menu']);
  loadBackupsList(store);
}

// `onRestored()` is told once the restored layout is in the store. Answers whether it is.
async function restoreBackup(store, filename, device, onRestored) {
  let restored;
  try {
    restored = await postJson('/api/backups/restore', { filename, device: device || '' });
  } catch (err) {
    logError('restore_backup', err);
    showError(err);
    return false;
  }
  const icons = await iconsOrKnown(store);
  store.replace(normaliseLayout(restored), { icons, source: 'backup', backupFilename: filename });
  onRestored();
  hide(el['backups-menu']);
  return true;
}

// Restores what the phone held before the last apply: the newest "Before apply" backup (the
// list comes newest first).
export async function restoreBeforeApply(store, onRestored) {
  let answer;
  try {
    answer = await api('/api/backups');
  } catch (err) {
    logError('load_backups', err);
    showError(err);
    return false;
  }
  const own = Array.isArray(answer) ? splitByPhone(answer.filter(isObject)).own : [];
  const entry = own.find((backup) => backup.label === BEFORE_APPLY_LABEL);
  if (!entry) {
    showError({ code: 'backup_not_found' });
    return false;
  }
  return restoreBackup(store, textField(entry, 'filename'), textField(entry, 'device'), onRestored);
}

function disarmClearButton() {
  clearTimeout(clearDisarmTimer);
  clearArmed = false;
  el['btn-backups-clear'].textContent = 'Clear backups';
  el['btn-backups-clear'].classList.remove('btn-armed');
}

async function clearBackups(store) {
  const button = el['btn-backups-clear'];
  clearTimeout(clearDisarmTimer);
  clearArmed = false;
  button.classList.remove('btn-armed');
  button.textContent = 'Clearing...';
  button.disabled = true;
  try {
    await api('/api/backups/clear', { method: 'POST' });
  } catch {
    button.textContent = 'Failed — try again';
    return;
  } finally {
    button.disabled = false;
  }
  button.textContent = 'Clear backups (keeps originals)';
  clearDisarmTimer = setTimeout(disarmClearButton, CLEAR_ARMED_MS);
  loadBackupsList(store);
}

// The first click arms the button for three seconds; a second click within them clears.
function clickClearBackups(store) {
  if (clearArmed) {
    clearBackups(store);
    return;
  }
  clearArmed = true;
  el['btn-backups-clear'].textContent = 'Are you sure?';
  el['btn-backups-clear'].classList.add('btn-armed');
  clearTimeout(clearDisarmTimer);
  clearDisarmTimer = setTimeout(disarmClearButton, CLEAR_ARMED_MS);
}

// A click on an element that a redraw of the list has just removed (a day header) is not outside.
function closeBackupsOnOutsideClick(event) {
  if (!isShown(el['backups-menu']) || !event.target.isConnected) return;
  if (!el['backups-dropdown'].contains(event.target)) hide(el['backups-menu']);
}

export function bindBackups(store, onRestored) {
  el['btn-backups'].addEventListener('click', () => toggleBackups(store));
  el['btn-backups-show-all'].addEventListener('click', () => {
    showAllBackups = true;
    renderBackupsList(store);
  });
  el['btn-backups-clear'].addEventListener('click', () => clickClearBackups(store));
  delegate(el['backups-list'], 'click', '.backup-group-header', (event, header) => {
    const { label } = header.dataset;
    if (collapsedGroups.has(label)) collapsedGroups.delete(label);
    else collapsedGroups.add(label);
    renderBackupsList(store);
  });
  delegate(el['backups-list'], 'click', '.backup-restore', (event, button) =>
    restoreBackup(store, button.dataset.filename, button.dataset.device, onRestored));
  delegate(el['backups-list'], 'click', '.other-phone-header', (event, header) => {
    toggleOtherPhone(header.dataset.device);
    renderBackupsList(store);
  });
  delegate(el['backups-list'], 'click', '.backup-open-fitted', async (event, button) => {
    if (await openFitted(store, button.dataset.filename, button.dataset.device)) {
      onRestored();
      hide(el['backups-menu']);
    }
  });
  document.addEventListener('click', closeBackupsOnOutsideClick);
}

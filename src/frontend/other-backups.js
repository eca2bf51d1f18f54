// The backups of the other phones in the Backups panel: one collapsed section per phone below
// the chosen phone's own, and opening one of them fitted to the chosen phone.
import { showError } from './banner.js';
import { showFitNotice } from './fit-notice.js';
import { isObject, normaliseLayout } from './items.js';
import { iconsOrKnown } from './loader.js';
import { chosenPhone, currentBackupFolder, phoneLabel } from './phones.js';
import { createButton, createTextElement, logError, postJson } from './shell.js';

const expandedPhones = new Set();

// The chosen phone's backups (and loose ones), and the other phones' by folder. Without a known
// phone every backup counts as its own, as with one phone before.
export function splitByPhone(entries) {
  const own = currentBackupFolder();
  if (own === null) return { own: entries, others: new Map() };
  const others = new Map();
  const mine = [];
  for (const entry of entries) {
    const device = typeof entry.device === 'string' ? entry.device : '';
    if (device === '' || device === own) {
      mine.push(entry);
    } else {
      if (!others.has(device)) others.set(device, []);
      others.get(device).push(entry);
    }
  }
  return { own: mine, others };
}

function entryTime(entry) {
  const seconds = Number(entry.timestamp);
  return new Date(Number.isFinite(seconds) ? seconds * 1000 : 0).toLocaleString(undefined,
    { month: 'short', day: 'numeric', hour: 'numeric', minute: '2-digit' });
}

function otherRow(entry, device) {
  const row = document.createElement('div');
  row.className = 'backup-row other-phone-row';
  const info = document.createElement('div');
  info.className = 'backup-info';
  info.append(createTextElement('span', 'backup-tag tag-read', typeof entry.label === 'string' ? entry.label : 'Backup'),
    createTextElement('span', 'backup-time', entryTime(entry)));
  const button = createButton('Open', 'Load this layout, fitted to the chosen iPhone', 'btn btn-small backup-open-fitted');
  button.dataset.filename = typeof entry.filename === 'string' ? entry.filename : '';
  button.dataset.device = device;
  row.append(info, button);
  return row;
}

// Section headers (the phone's folder name, which is its name made safe for a folder) with their
// rows when expanded. All texts are plain text.
export function otherPhoneNodes(others) {
  const nodes = [];
  if (others.size === 0) return nodes;
  nodes.push(createTextElement('div', 'other-phones-heading', 'Other iPhones'));
  for (const [device, entries] of others) {
    const expanded = expandedPhones.has(device);
    const header = createButton('', expanded ? 'Hide its backups' : 'Show its backups', 'other-phone-header');
    header.dataset.device = device;
    header.setAttribute('aria-expanded', String(expanded));
    header.append(createTextElement('span', 'backup-group-toggle', expanded ? '▼' : '▶'),
      createTextElement('span', 'backup-group-label', device),
      createTextElement('span', 'backup-group-count', '(' + entries.length + ')'));
    nodes.push(header);
    if (expanded) nodes.push(...entries.map((entry) => otherRow(entry, device)));
  }
  return nodes;
}

export function toggleOtherPhone(device) {
  if (expandedPhones.has(device)) expandedPhones.delete(device);
  else expandedPhones.add(device);
}

// Loads another phone's backup fitted to the chosen phone, and says what the fitting did. The
// layout then applies like one read from the chosen phone. Answers whether it was loaded.
export async function openFitted(store, filename, device) {
  let fitted;
  try {
    const restored = await postJson('/api/backups/restore', { filename, device });
    fitted = await postJson('/api/layout/fit', { raw: restored.raw });
  } catch (err) {
    logError('open_fitted_backup', err);
    showError(err);
    return false;
  }
  const icons = await iconsOrKnown(store);
  const layout = normaliseLayout(fitted);
  store.replace(layout, { icons, source: 'device' });
  const phone = chosenPhone();
  showFitNotice(store, isObject(fitted) ? fitted : {}, phone ? phoneLabel(phone) : 'this iPhone');
  return true;
}

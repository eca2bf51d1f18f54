// Several iPhones: the list of attached ones, the picker (<select id="device-picker">) on the
// onboarding screen and in the editor's header, and the one chosen, which every device request
// names. With one phone attached the picker stays hidden and requests name none, as before.
import { summarizeChanges } from './changes.js';
import { api, el, isShown, setChosenPhone } from './shell.js';

const PHONES_POLL_MS = 3000;

let phones = [];
let chosenUdid = null;
let onChosen = () => {};

function isPhone(value) {
  return value !== null && typeof value === 'object' && typeof value.udid === 'string' && value.udid !== '';
}

export function attachedPhones() { return phones; }
export function chosenPhone() { return phones.find((phone) => phone.udid === chosenUdid) || null; }

// The phone's name; with two phones of the same name, the last digits of each UDID after it.
export function phoneLabel(phone, all = phones) {
  const name = typeof phone.name === 'string' && phone.name ? phone.name : 'iPhone';
  const twins = all.filter((other) => (typeof other.name === 'string' && other.name ? other.name : 'iPhone') === name);
  return twins.length > 1 ? name + ' (…' + phone.udid.slice(-4) + ')' : name;
}

// The backup folder of the chosen phone, or of the only one; null when no phone is known.
export function currentBackupFolder() {
  const phone = chosenPhone() || (phones.length === 1 ? phones[0] : null);
  return phone && typeof phone.backupFolder === 'string' ? phone.backupFolder : null;
}

function choose(udid) {
  chosenUdid = udid;
  setChosenPhone(udid);
}

// The choice survives other phones coming and going; when the chosen phone goes, the first
// phone left (the only one, usually) takes its place.
function settleChoice() {
  if (phones.length === 0) return;
  const stillThere = phones.some((phone) => phone.udid === chosenUdid);
  if (stillThere) return;
  if (chosenUdid !== null || phones.length > 1) choose(phones[0].udid);
}

function renderPicker() {
  const picker = el['device-picker'];
  const options = phones.map((phone) => {
    const option = document.createElement('option');
    option.value = phone.udid;
    option.textContent = phoneLabel(phone) + (phone.trusted ? '' : ' (not trusted)');
    return option;
  });
  const same = picker.options.length === options.length &&
    options.every((option, i) => picker.options[i].value === option.value && picker.options[i].textContent === option.textContent);
  if (!same) picker.replaceChildren(...options);
  if (chosenUdid !== null) picker.value = chosenUdid;

  // One picker, shown in whichever screen is up.
  const box = el['device-picker-box'];
  const slot = isShown(el.onboarding) ? el['onboarding-picker-slot'] : el['header-picker-slot'];
  if (box.parentNode !== slot) slot.appendChild(box);
  box.classList.toggle('hidden', phones.length < 2);
}

export async function refreshPhones() {
  let answer;
  try {
    answer = await api('/api/devices');
  } catch {
    return;  // the next poll tries again; the device status tells the user what is wrong
  }
  phones = Array.isArray(answer) ? answer.filter(isPhone) : [];
  settleChoice();
  renderPicker();
  onChosen(false);
}

function hasUnappliedEdits(store) {
  return store.layout !== null && store.base !== null && summarizeChanges(store.base, store.raw).length > 0;
}

// Switching with unapplied edits asks first; then the chosen phone's layout is loaded.
async function pickPhone(store, udid, loadChosenLayout) {
  if (udid === chosenUdid) return;
  const target = phones.find((phone) => phone.udid === udid);
  const question = 'Your edits are not applied yet. Switch to ' + (target ? phoneLabel(target) : 'this iPhone') +
    ' and load its home screen? The edits will be lost.';
  if (hasUnappliedEdits(store) && !window.confirm(question)) {
    el['device-picker'].value = chosenUdid;
    return;
  }
  choose(udid);
  onChosen(true);
  if (isShown(el.app)) await loadChosenLayout();
}

// `onChange(switched)` is told after every refresh of the list, and with true when the user chose
// another phone; `loadChosenLayout()` reads the chosen phone's home screen into the editor.
export function bindPhones(store, { onChange, loadChosenLayout }) {
  onChosen = onChange;
  el['device-picker'].addEventListener('change', (event) => pickPhone(store, event.target.value, loadChosenLayout));
  refreshPhones();
  setInterval(refreshPhones, PHONES_POLL_MS);
}

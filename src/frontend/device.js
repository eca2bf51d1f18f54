// The phone: onboarding until one is attached and trusted, then the editor's device poll, the
// status line and the disconnect notice.
import { api, el, hide, show } from './shell.js';

const ONBOARDING_POLL_MS = 3000;
const EDITOR_POLL_MS = 5000;
const RECONNECTED_NOTICE_MS = 3000;
const LOCAL_KEYS = ['hintDismissed', 'pushLimitationsAcked'];

let onboardingPollInterval = null;
let onboardingFirstCheck = false;
let editorPollInterval = null;
let reconnectedHideTimer = null;
// Where the editor's checks say whether a phone is attached; set once the editor is entered.
let session = null;

export function forgetDismissedNotices() {
  for (const key of LOCAL_KEYS) localStorage.removeItem(key);
}

function setDot(dot, state) {
  dot.classList.remove('connected', 'warning', 'disconnected', 'checking');
  dot.classList.add(state);
}

export function showOnboarding() {
  show(el.onboarding);
  hide(el.app);
  startOnboardingPoll();
}

function startOnboardingPoll() {
  stopOnboardingPoll();
  onboardingFirstCheck = true;
  onboardingCheckDevice();
  onboardingPollInterval = setInterval(onboardingCheckDevice, ONBOARDING_POLL_MS);
}

function stopOnboardingPoll() {
  clearInterval(onboardingPollInterval);
  onboardingPollInterval = null;
}

async function onboardingCheckDevice() {
  if (onboardingFirstCheck) {
    onboardingFirstCheck = false;
    setDot(el['onboarding-dot'], 'checking');
    el['onboarding-status-text'].textContent = 'Checking...';
  }
  let status = { connected: false, deviceCount: 0, trusted: false };
  try {
    const answer = await api('/api/device');
    status = { connected: !!answer.connected, deviceCount: answer.deviceCount ?? 1, trusted: !!answer.trusted };
  } catch {
    // Counts as no phone.
  }
  // A check that finishes after the user entered the editor changes nothing.
  if (onboardingPollInterval !== null) updateOnboardingState(status.connected, status.deviceCount, status.trusted);
}

function onboardingRow(isAttached, deviceCount, trusted) {
  if (isAttached && trusted && deviceCount > 1) {
    return { dot: 'connected', text: deviceCount + ' iPhones connected — choose the one to edit', ready: true, steps: 2 };
  }
  if (isAttached && trusted) return { dot: 'connected', text: 'iPhone connected', ready: true, steps: 2 };
  if (isAttached) {
    return { dot: 'warning', text: 'iPhone detected — tap "Trust" on your phone and enter your passcode',
      ready: false, buttonText: 'Waiting for trust...', steps: 1, trustHelp: true };
  }
  return { dot: 'disconnected', text: 'No iPhone detected — plug in your iPhone', ready: false,
    buttonText: 'Waiting for iPhone...', steps: 0 };
}

function updateOnboardingState(isAttached, deviceCount, trusted) {
  const row = onboardingRow(isAttached, deviceCount, trusted);
  setDot(el['onboarding-dot'], row.dot);
  el['onboarding-status-text'].textContent = row.text;
  el['btn-onboarding-read'].disabled = !row.ready;
  el['onboarding-btn-text'].textContent = row.ready ? 'Go to the editor' : row.buttonText;
  el['step-connect'].classList.toggle('done', row.steps >= 1);
  el['step-trust'].classList.toggle('done', row.steps >= 2);
  el['trust-help'].classList.toggle('hidden', !row.trustHelp);
}

// The editor's checks of the phone tell `editorSession` whether one is attached.
export function enterEditor(editorSession) {
  session = editorSession;
  hide(el.onboarding);
  show(el.app);
  stopOnboardingPoll();
  stopEditorPoll();
  editorPollInterval = setInterval(checkDevice, EDITOR_POLL_MS);
  checkDevice();
  el['hint-bar'].classList.toggle('hidden', localStorage.getItem('hintDismissed') !== null);
  el['push-info-banner'].classList.toggle('hidden', localStorage.getItem('pushLimitationsAcked') !== null);
}

export function leaveEditor() {
  stopEditorPoll();
  if (session) session.setConnected(false);
  forgetDismissedNotices();
  hide(el['hint-bar']);
  hide(el['push-info-banner']);
  showOnboarding();
}

function stopEditorPoll() {
  clearInterval(editorPollInterval);
  editorPollInterval = null;
}

function showDisconnectNotice(text, reconnected) {
  const banner = el['disconnect-banner'];
  banner.querySelector('.banner-text').textContent = text;
  banner.classList.toggle('reconnected', reconnected);
  show(banner);
}

// Asks for the phone now; the editor's poll does so every few seconds.
export async function checkDevice() {
  let status = null;
  try {
    status = await api('/api/device');
  } catch {
    // Counts as no phone.
  }
  if (editorPollInterval === null) return;
  if (status && status.connected) {
    const name = typeof status.name === 'string' && status.name ? status.name : 'iPhone';
    const count = status.deviceCount ?? 1;
    setDot(el['status-dot'], 'connected');
    el['status-text'].textContent = count > 1 ? name + ' connected (' + count + ' iPhones attached)' : name + ' connected';
    if (!session.connected && !el['disconnect-banner'].classList.contains('hidden')) {
      showDisconnectNotice('iPhone reconnected.', true);
      clearTimeout(reconnectedHideTimer);
      reconnectedHideTimer = setTimeout(() => hide(el['disconnect-banner']), RECONNECTED_NOTICE_MS);
    }
    session.setConnected(true);
  } else {
    if (session.connected) {
      clearTimeout(reconnectedHideTimer);
      showDisconnectNotice('iPhone disconnected. Reconnect your device to load or apply changes.', false);
    }
    setDot(el['status-dot'], 'disconnected');
    el['status-text'].textContent = 'No iPhone detected';
    session.setConnected(false);
  }
}

export function bindDevice() {
  el['trust-help-toggle'].addEventListener('click', () => el['trust-help-content'].classList.toggle('hidden'));
  el['btn-dismiss-banner'].addEventListener('click', () => hide(el['disconnect-banner']));
  el['hint-dismiss'].addEventListener('click', () => {
    hide(el['hint-bar']);
    localStorage.setItem('hintDismissed', '1');
  });
  el['push-info-dismiss'].addEventListener('click', () => {
    hide(el['push-info-banner']);
    localStorage.setItem('pushLimitationsAcked', '1');
  });
}

// The error banner, the feedback mail, the footer links and the privacy window.
import { APP_SETTINGS } from './settings.js';
import { el, errorLog, hide, openExternal, show } from './shell.js';

const ERROR_MESSAGES = {
  no_device: {
    title: 'No device connected',
    body: 'Plug in your iPhone and make sure to tap "Trust" on the phone.',
  },
  device_comm: {
    title: "Couldn't talk to your iPhone",
    body: 'Make sure your phone is unlocked and you\'ve tapped "Trust" on the device. Try unplugging and re-plugging the cable.',
  },
  layout_read: {
    title: "Couldn't read your home screen",
    body: 'Unlock your iPhone and try again. If it keeps failing, try a different USB cable.',
  },
  layout_push: {
    title: "Couldn't apply changes",
    body: 'Your phone may have disconnected. Reconnect and try again — your layout is safe.',
  },
  backup_not_found: {
    title: 'Backup not found',
    body: 'The backup file may have been deleted. Try another backup.',
  },
  backup_corrupt: {
    title: 'Backup file is damaged',
    body: "This backup can't be read. Try restoring a different one.",
  },
  device_not_found: {
    title: 'That iPhone is gone',
    body: 'It was unplugged or its cable came loose. Choose another iPhone or plug it back in.',
  },
  other_phone: {
    title: 'This layout is from another iPhone',
    body: 'Nothing was sent. Open it from the Backups panel, which fits it to this iPhone first.',
  },
  layout_fit: {
    title: "This layout can't go on this iPhone",
    body: 'None of its apps is on this iPhone, so nothing was loaded. Your phone is unchanged.',
  },
};
const FALLBACK_ERROR_MESSAGE = {
  title: 'Something went wrong',
  body: 'Try again. If it keeps happening, use the Feedback button to let us know.',
};
const BANNER_AUTO_HIDE_MS = 10000;
let bannerHideTimer = null;

function showBanner(title, body, isInfo) {
  el['error-banner-title'].textContent = title;
  el['error-banner-body'].textContent = body;
  el['error-banner'].classList.toggle('info-banner', isInfo);
  el['error-banner'].setAttribute('role', isInfo ? 'status' : 'alert');
  show(el['error-banner']);
  clearTimeout(bannerHideTimer);
  bannerHideTimer = setTimeout(hideBanner, BANNER_AUTO_HIDE_MS);
}

function hideBanner() {
  clearTimeout(bannerHideTimer);
  hide(el['error-banner']);
  el['error-banner'].classList.remove('info-banner');
}

export function showError(err) {
  const code = err && err.code;
  const known = typeof code === 'string' && Object.prototype.hasOwnProperty.call(ERROR_MESSAGES, code);
  const message = known ? ERROR_MESSAGES[code] : FALLBACK_ERROR_MESSAGE;
  showBanner(message.title, message.body, false);
}

export function showInfo(title, body) {
  showBanner(title, body, true);
}

// A banner with the page's own words, styled as an error.
export function showProblem(title, body) {
  showBanner(title, body, false);
}

function recentErrorLines() {
  return errorLog.entries.slice(-5).map((entry) =>
    entry.time + ': [' + (entry.operation || '-') + '] ' + (entry.code || '') + ' ' + entry.msg);
}

function feedbackMailBody() {
  const recent = recentErrorLines();
  return [
    'Hi Gridlark team,',
    '',
    '[Describe what happened or your suggestion here]',
    '',
    '[Attach screenshots of the issue or suggestion]',
    '',
    '--- Device Info (auto-filled) ---',
    'Device: ' + (el['status-text'].textContent || 'Unknown'),
    'App version: ' + APP_SETTINGS.version,
    'Platform: ' + navigator.platform,
    recent.length ? '\nRecent errors:\n' + recent.join('\n') : '',
  ].join('\n');
}

function openFeedbackEmail() {
  openExternal('mailto:' + APP_SETTINGS.supportMailbox + '?subject=' + encodeURIComponent('Gridlark Feedback') +
    '&body=' + encodeURIComponent(feedbackMailBody()));
}

export function bindBannerAndFooter() {
  el['error-banner-dismiss'].addEventListener('click', hideBanner);
  el['btn-feedback'].addEventListener('click', openFeedbackEmail);
  el['onboarding-feedback-link'].addEventListener('click', (event) => {
    event.preventDefault();
    openFeedbackEmail();
  });
  el['link-website'].textContent = APP_SETTINGS.websiteText;
  el['link-website'].href = APP_SETTINGS.website;
  el['link-website'].addEventListener('click', (event) => {
    event.preventDefault();
    openExternal(APP_SETTINGS.website);
  });
  el['privacy-data-folder'].textContent = APP_SETTINGS.dataFolder;
  el['btn-privacy'].addEventListener('click', () => show(el['privacy-modal']));
  el['privacy-modal-close'].addEventListener('click', () => hide(el['privacy-modal']));
  el['privacy-modal'].addEventListener('click', (event) => {
    if (event.target === el['privacy-modal']) hide(el['privacy-modal']);
  });
}

// The update banner: asks once whether an update is offered and installs it on request.
import { isObject } from './items.js';
import { api, createButton } from './shell.js';

const UPDATE_CHECK_DELAY_MS = 5000;

// Asks once whether an update is offered; every other answer, and any failure, stays silent.
async function checkForUpdate() {
  try {
    const update = await api('/api/update/status');
    if (isObject(update) && update.status === 'Available') showUpdateBanner(update.version);
  } catch {
    // No offer to show.
  }
}

// A refused install says it failed, in the server's own words after that (updates of an
// installed package come through the package manager, for example); a failure without any shows
// the general text.
function failureText(err) {
  const detail = err && typeof err.detail === 'string' ? err.detail.trim() : '';
  return detail && !/^HTTP \d+$/.test(detail) ? 'Update failed: ' + detail : 'Update failed. Try again later.';
}

async function installUpdate(text, button) {
  text.textContent = 'Downloading update...';
  button.disabled = true;
  try {
    await api('/api/update/install', { method: 'POST' });
    text.textContent = 'Update installed — restarting...';
  } catch (err) {
    text.textContent = failureText(err);
    button.disabled = false;
  }
}

function showUpdateBanner(version) {
  if (document.getElementById('update-banner')) return;
  const banner = document.createElement('div');
  banner.id = 'update-banner';
  banner.className = 'update-banner';
  banner.setAttribute('role', 'status');
  const text = document.createElement('span');
  text.id = 'update-banner-text';
  text.className = 'update-banner-text';
  text.textContent = 'Version ' + (version === undefined || version === null ? '' : String(version)) + ' is available';
  const install = createButton('Update & Restart', '', 'btn btn-primary btn-small');
  install.id = 'btn-update-install';
  const dismiss = createButton('×', 'Dismiss', 'banner-close');
  dismiss.id = 'btn-update-dismiss';
  install.addEventListener('click', () => installUpdate(text, install));
  dismiss.addEventListener('click', () => banner.remove());
  banner.append(text, install, dismiss);
  document.body.prepend(banner);
}

export function scheduleUpdateCheck() {
  setTimeout(checkForUpdate, UPDATE_CHECK_DELAY_MS);
}

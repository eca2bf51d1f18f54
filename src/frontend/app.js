// Placeholder page script: shows that the window handed over the API token and that the
// API accepts it.
'use strict';

const authToken = window.__GL_AUTH_TOKEN;

function showTokenStatus() {
  const present = typeof authToken === 'string' && authToken.length > 0;
  document.getElementById('token-status').textContent = present ? 'present' : 'missing';
}

async function showDeviceAnswer() {
  const answer = document.getElementById('device-answer');
  try {
    const response = await fetch('/api/device', {
      headers: { Authorization: 'Bearer ' + (authToken || '') },
    });
    const body = await response.text();
    answer.textContent = 'HTTP ' + response.status + (body ? '\n' + body : '');
  } catch (error) {
    answer.textContent = 'request failed: ' + error.message;
  }
}

showTokenStatus();
showDeviceAnswer();

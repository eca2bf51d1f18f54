// The page's shell: its elements by id, the API client and the error log the feedback mail
// quotes.
import { APP_SETTINGS } from './settings.js';

const ERROR_LOG_LIMIT = 50;
const entries = [];

export const errorLog = {
  get entries() { return entries; },
  add(entry) {
    entries.push(entry);
    while (entries.length > ERROR_LOG_LIMIT) entries.shift();
  },
};

export function logError(operation, err) {
  errorLog.add({
    time: new Date().toISOString(),
    operation,
    code: (err && err.code) || 'unknown',
    msg: err && err.message,
    stack: err && err.stack,
  });
}

// Uncaught errors and rejections anywhere in the page land in the log too.
export function captureUncaughtErrors() {
  window.addEventListener('error', (event) => {
    errorLog.add({
      time: new Date().toISOString(),
      msg: event.message,
      src: event.filename,
      line: event.lineno,
      col: event.colno,
      stack: event.error && event.error.stack,
    });
  });
  window.addEventListener('unhandledrejection', (event) => {
    const reason = event.reason;
    errorLog.add({
      time: new Date().toISOString(),
      msg: reason && reason.message ? reason.message : String(reason),
      stack: reason && reason.stack,
    });
  });
}

export const el = {};
for (const node of document.querySelectorAll('[id]')) el[node.id] = node;

export function show(node) { node.classList.remove('hidden'); }
export function hide(node) { node.classList.add('hidden'); }
export function isShown(node) { return !node.classList.contains('hidden'); }

// An element holding `text` as plain text, never as markup.
export function createTextElement(tagName, className, text) {
  const node = document.createElement(tagName);
  node.className = className;
  node.textContent = text || '';
  return node;
}

export function createButton(text, title, className) {
  const button = document.createElement('button');
  button.type = 'button';
  button.className = className;
  button.textContent = text;
  if (title) button.title = title;
  return button;
}

const API_BASE = location.port === APP_SETTINGS.serverPort ? '' : 'http://localhost:' + APP_SETTINGS.serverPort;

// The phone the device endpoints act on when several are attached (its UDID), else null: the
// server then uses the only one.
let chosenUdid = null;
export function setChosenPhone(udid) { chosenUdid = udid; }

const DEVICE_PATH = /^\/api\/(device|layout|layout\/apply|layout\/fit|icons\/batch|icon\/[^?]+|backups\/restore|backups\/clear)(\?|$)/;

function withChosenPhone(path) {
  if (!chosenUdid || !DEVICE_PATH.test(path) || /[?&]udid=/.test(path)) return path;
  return path + (path.includes('?') ? '&' : '?') + 'udid=' + encodeURIComponent(chosenUdid);
}

export async function api(path, options = {}) {
  path = withChosenPhone(path);
  const headers = {};
  if (window.__GL_AUTH_TOKEN) headers.Authorization = 'Bearer ' + window.__GL_AUTH_TOKEN;
  Object.assign(headers, options.headers);
  const response = await fetch(API_BASE + path, { ...options, headers });
  if (response.status < 200 || response.status > 299) {
    let data = { code: 'unknown', detail: 'HTTP ' + response.status };
    try {
      const parsed = JSON.parse(await response.text());
      if (parsed && typeof parsed === 'object') data = parsed;
    } catch {
      // Not JSON (an HTML error page, an empty 401): keep the status text.
    }
    const error = new Error(data.detail);
    error.code = data.code;
    error.detail = data.detail;
    error.body = data;
    throw error;
  }
  return response.json();
}

export function postJson(path, body) {
  return api(path, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) });
}

export function openExternal(url) {
  postJson('/api/open-url', { url }).catch(() => {});
}

// Binds `handler(event, node)` once at `container` for every descendant matching `selector`.
export function delegate(container, type, selector, handler, options) {
  container.addEventListener(type, (event) => {
    const node = event.target instanceof Element ? event.target.closest(selector) : null;
    if (node && container.contains(node)) handler(event, node);
  }, options);
}

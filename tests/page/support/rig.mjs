// The page tests' rig: page_test_host (the app's server against a simulated phone, scripted
// through its control API), Debian's chromium driven by playwright-core, and the page opened
// with the token injected the way the app window injects it.

import { spawn } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { after, afterEach, before, beforeEach } from 'node:test';
import { chromium } from 'playwright-core';

export const PAGE_URL = 'http://localhost:8000/';
const READY_TIMEOUT_MS = 30_000;

export const CHROMIUM_ARGS = [
  '--headless', '--no-sandbox', '--disable-gpu', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
];

function required(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set (ctest sets it; see tests/page/README.md)`);
  return value;
}

// Starts page_test_host with a fresh random token; resolves once it serves port 8000.
// `tokenInPage` makes the host put the token into the page itself (for WebKitWebDriver).
export async function startHost({ hostPath = required('PAGE_TEST_HOST'), tokenInPage = false } = {}) {
  const token = randomBytes(32).toString('hex');
  const args = ['--token', token, ...(tokenInPage ? ['--token-in-page'] : [])];
  const child = spawn(hostPath, args, { stdio: ['pipe', 'pipe', 'inherit'] });
  const exited = new Promise(resolve => child.once('exit', (code, signal) => resolve({ code, signal })));
  const lines = createInterface({ input: child.stdout });
  const ready = new Promise((resolve, reject) => {
    lines.once('line', line => {
      const match = /^ready (\d+)$/.exec(line);
      if (match) resolve(Number(match[1]));
      else reject(new Error(`page_test_host said ${JSON.stringify(line)}`));
    });
    exited.then(({ code, signal }) => reject(new Error(`page_test_host ended early (${code ?? signal})`)));
    setTimeout(() => reject(new Error('page_test_host did not get ready')), READY_TIMEOUT_MS).unref();
  });
  let controlPort;
  try {
    controlPort = await ready;
  } catch (error) {
    child.kill('SIGKILL');
    throw error;
  }
  return new Host(child, exited, token, controlPort);
}

class Host {
  constructor(child, exited, token, controlPort) {
    this.child = child;
    this.exited = exited;
    this.token = token;
    this.controlPort = controlPort;
  }

  async control(method, path, body) {
    const response = await fetch(`http://127.0.0.1:${this.controlPort}${path}`, {
      method,
      headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const answer = await response.json();
    if (!response.ok) throw new Error(`control ${method} ${path}: ${response.status} ${JSON.stringify(answer)}`);
    return answer;
  }

  // Back to one trusted "Gridlark Demo iPhone" with the small home screen, no fault, nothing
  // applied, update UpToDate, installs succeed, no opened urls, no backups, empty caches.
  reset() { return this.control('POST', '/reset', {}); }
  // [] for none; [{name, trusted}] for each phone (name defaults to DEMO_PHONE, trusted to true).
  setPhones(phones) { return this.control('POST', '/phones', phones); }
  // 'small', 'large' or an icon state as JSON (the `raw` array of the layout JSON).
  setLayout(layout) { return this.control('POST', '/layout', layout); }
  // The icon state of the last setIconState the phone stored (JSON), or null.
  applied() { return this.control('GET', '/applied'); }
  // 'get-icon-state' (the phone refuses: /api/layout fails with layout_read),
  // 'springboard' (the service does not start: layout, icons and apply fail with device_comm),
  // 'set-icon-state' (the phone silently keeps its home screen), or null to clear.
  setFault(name) { return this.control('POST', '/fault', name); }
  // {afterRead, onWrite}, each 'app-installed', 'app-deleted', 'app-moved', 'widget-dropped' or
  // null: the phone changes by itself after the next read, and changes every layout it stores.
  setPhoneChanges(changes) { return this.control('POST', '/phone-changes', changes); }
  // {status: {status: 'Available', version: '1.2.3'}} and/or {installError: 'text' | null}.
  setUpdate(update) { return this.control('POST', '/update', update); }
  installRequests() { return this.control('GET', '/installs'); }
  // Every url POST /api/open-url received, in order (the feedback mail comes here).
  openedUrls() { return this.control('GET', '/opened-urls'); }
  // {dataDir, backupsDir}: backups of a phone live in backupsDir/<phone name>/.
  paths() { return this.control('GET', '/paths'); }

  // An API request from the test itself, with the token.
  async api(path, init = {}) {
    const headers = { Authorization: `Bearer ${this.token}`, ...(init.headers ?? {}) };
    return fetch(new URL(path, PAGE_URL.replace('localhost', '127.0.0.1')), { ...init, headers });
  }

  async stop() {
    if (this.child.exitCode === null && this.child.signalCode === null) this.child.kill('SIGTERM');
    return this.exited;
  }
}

export const DEMO_PHONE = 'Gridlark Demo iPhone';

// Debian's chromium, headless, with a fresh profile.
export function launchBrowser() {
  return chromium.launch({ executablePath: '/usr/bin/chromium', args: CHROMIUM_ARGS });
}

// A page of its own context with the token set before the page's first script, as the window
// does; `page.errors` collects uncaught script errors and console errors. Opens PAGE_URL unless
// `open` is false.
export async function newPage(browser, host, { viewport = { width: 1400, height: 800 }, open = true } = {}) {
  const context = await browser.newContext({ viewport });
  await context.addInitScript(token => { window.__GL_AUTH_TOKEN = token; }, host.token);
  const page = await context.newPage();
  page.errors = [];
  page.on('pageerror', error => page.errors.push(`pageerror: ${error.stack ?? error.message}`));
  page.on('console', message => {
    if (message.type() === 'error') page.errors.push(`console: ${message.text()}`);
  });
  if (open) await page.goto(PAGE_URL);
  return page;
}

// Saves a PNG of the page under the build tree; returns its path.
export async function screenshot(page, name) {
  const folder = process.env.PAGE_SCREENSHOT_DIR ?? join(process.cwd(), 'screenshots');
  mkdirSync(folder, { recursive: true });
  const path = join(folder, `${name}.png`);
  await page.screenshot({ path, fullPage: true });
  return path;
}

// For node:test, at the top of a test file: one host and one browser for the whole file, the
// world reset before each test and the test's pages closed after it.
//   const rig = useRig();
//   test('...', async () => { await rig.host.setPhones([]); const page = await rig.newPage(); ... });
export function useRig() {
  const rig = { contexts: [] };
  before(async () => {
    rig.host = await startHost();
    rig.browser = await launchBrowser();
  });
  after(async () => {
    await rig.browser?.close();
    await rig.host?.stop();
  });
  beforeEach(async () => { await rig.host.reset(); });
  afterEach(async () => {
    await Promise.all(rig.contexts.splice(0).map(context => context.close()));
  });
  rig.newPage = async options => {
    const page = await newPage(rig.browser, rig.host, options);
    rig.contexts.push(page.context());
    return page;
  };
  return rig;
}

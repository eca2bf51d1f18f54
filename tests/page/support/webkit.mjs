// WebKitGTK, the engine of the app window, driven through WebKitWebDriver (plain WebDriver over
// HTTP) with the 4.1 MiniBrowser in automation mode under an Xvfb of its own.
// WebKitWebDriver has no way to run a script before the page's own, so the host must be
// started with { tokenInPage: true }: it then puts the token into the page it serves.

import { spawn } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { join } from 'node:path';
import { PAGE_URL } from './rig.mjs';

const MINIBROWSER = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
const START_TIMEOUT_MS = 30_000;

// An X server on the first free display, which Xvfb picks and reports on fd 3.
export function startXvfb() {
  const child = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1600x1000x24', '-nolisten', 'tcp'],
    { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  return new Promise((resolve, reject) => {
    let text = '';
    child.stdio[3].on('data', chunk => {
      text += chunk;
      if (text.includes('\n')) resolve({ display: `:${text.trim()}`, stop: () => stopChild(child) });
    });
    child.once('exit', code => reject(new Error(`Xvfb ended (${code})`)));
  });
}

function stopChild(child) {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  return new Promise(resolve => { child.once('exit', resolve); child.kill('SIGTERM'); });
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer().listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    }).on('error', reject);
  });
}

const sleep = ms => new Promise(resolve => setTimeout(resolve, ms));

// Starts Xvfb, WebKitWebDriver and a MiniBrowser session whose viewport is `viewport` CSS pixels.
export async function startWebKit({ viewport = { width: 1400, height: 800 } } = {}) {
  const xvfb = await startXvfb();
  const port = await freePort();
  const driver = spawn('WebKitWebDriver', [`--port=${port}`],
    { stdio: 'ignore', env: { ...process.env, DISPLAY: xvfb.display, NO_AT_BRIDGE: '1' } });
  const session = new WebKitSession(`http://127.0.0.1:${port}`, async () => {
    await stopChild(driver);
    await xvfb.stop();
  });
  try {
    await session.connect(viewport);
  } catch (error) {
    await session.close();
    throw error;
  }
  return session;
}

class WebKitSession {
  constructor(base, stopProcesses) {
    this.base = base;
    this.stopProcesses = stopProcesses;
  }

  async request(method, path, body) {
    const response = await fetch(`${this.base}${path}`, {
      method,
      headers: { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const answer = await response.json();
    if (!response.ok) throw new Error(`WebDriver ${method} ${path}: ${answer.value?.error}: ${answer.value?.message}`);
    return answer.value;
  }

  command(method, path, body) { return this.request(method, `/session/${this.id}${path}`, body); }

  async connect(viewport) {
    const deadline = Date.now() + START_TIMEOUT_MS;
    for (;;) {
      try {
        await this.request('GET', '/status');
        break;
      } catch (error) {
        if (Date.now() > deadline) throw new Error(`WebKitWebDriver did not start: ${error.message}`);
        await sleep(100);
      }
    }
    const created = await this.request('POST', '/session', {
      capabilities: {
        alwaysMatch: {
          browserName: 'MiniBrowser',
          'webkitgtk:browserOptions': { binary: MINIBROWSER, args: ['--automation'] },
        },
      },
    });
    this.id = created.sessionId;
    await this.setViewport(viewport);
  }

  // Sizes the window so that the page's viewport is `width` x `height` CSS pixels.
  async setViewport({ width, height }) {
    const inner = () => this.execute(() => [innerWidth, innerHeight]);
    let rect = await this.command('POST', '/window/rect', { width, height });
    const [w, h] = await inner();
    rect = await this.command('POST', '/window/rect', { width: rect.width + width - w, height: rect.height + height - h });
    const [w2, h2] = await inner();
    if (w2 !== width || h2 !== height) throw new Error(`viewport is ${w2}x${h2}, not ${width}x${height}`);
  }

  // Opens the page (or `url`) and waits for its load event.
  open(url = PAGE_URL) { return this.command('POST', '/url', { url }); }

  // Runs `fn` in the page with `args` (JSON values); a returned promise is awaited.
  execute(fn, ...args) {
    return this.command('POST', '/execute/sync', { script: `return (${fn}).apply(null, arguments);`, args });
  }

  // The element's rectangle in viewport CSS pixels, or null.
  rect(selector) {
    return this.execute(s => document.querySelector(s)?.getBoundingClientRect().toJSON() ?? null, selector);
  }

  // Presses each key in turn (WebDriver key values: 'a', or '\uE004' for Tab and the like).
  async keys(values) {
    const actions = values.flatMap(value => [{ type: 'keyDown', value }, { type: 'keyUp', value }]);
    await this.command('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions }] });
    await this.command('DELETE', '/actions');
  }

  // WebDriver pointer actions of one mouse: [{type: 'pointerMove', x, y, duration}, {type: 'pointerDown', button: 0}, ...].
  async pointer(actions) {
    await this.command('POST', '/actions', {
      actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions }],
    });
    await this.command('DELETE', '/actions');
  }

  // Presses at `from`, moves to `to` in `steps` moves, and releases there (viewport CSS pixels).
  drag(from, to, { steps = 10, stepMs = 20 } = {}) {
    const moves = Array.from({ length: steps }, (_, i) => ({
      type: 'pointerMove', duration: stepMs,
      x: Math.round(from.x + ((to.x - from.x) * (i + 1)) / steps),
      y: Math.round(from.y + ((to.y - from.y) * (i + 1)) / steps),
    }));
    return this.pointer([
      { type: 'pointerMove', x: Math.round(from.x), y: Math.round(from.y), duration: 0 },
      { type: 'pointerDown', button: 0 },
      ...moves,
      { type: 'pointerUp', button: 0 },
    ]);
  }

  click(at) {
    return this.pointer([
      { type: 'pointerMove', x: Math.round(at.x), y: Math.round(at.y), duration: 0 },
      { type: 'pointerDown', button: 0 },
      { type: 'pointerUp', button: 0 },
    ]);
  }

  // Saves a PNG of the viewport under the build tree; returns its path.
  async screenshot(name) {
    const folder = process.env.PAGE_SCREENSHOT_DIR ?? join(process.cwd(), 'screenshots');
    mkdirSync(folder, { recursive: true });
    const path = join(folder, `${name}.png`);
    writeFileSync(path, Buffer.from(await this.command('GET', '/screenshot'), 'base64'));
    return path;
  }

  async close() {
    if (this.id) await this.command('DELETE', '').catch(() => {});
    await this.stopProcesses();
  }
}

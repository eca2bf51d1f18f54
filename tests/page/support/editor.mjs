// Home screens made by hand and the editor opened on one of them.

export const app = name => ({ displayName: name, bundleIdentifier: `com.example.${name.toLowerCase().replace(/[^a-z0-9]+/g, '')}` });
export const apps = (count, prefix) => Array.from({ length: count }, (_, i) => app(`${prefix}${i}`));
export const folder = (name, ...pages) => ({ displayName: name, listType: 'folder', iconLists: pages });
export const widget = (gridSize, name = 'weather') => ({ gridSize, containerBundleIdentifier: `com.example.${name}` });

// Puts `raw` on the phone, opens the page, enters the editor and loads the phone's home screen.
export async function openEditor(rig, raw, options) {
  if (raw) await rig.host.setLayout(raw);
  const page = await rig.newPage(options);
  await enterEditor(page);
  await page.click('#btn-refresh');
  await page.locator('#pages-row').waitFor({ state: 'visible' });
  return page;
}

export async function enterEditor(page) {
  await page.click('#btn-onboarding-read');
  await page.locator('#editor').waitFor({ state: 'visible' });
}

// Replaces the editor's layout without the phone: a fresh, drawn layout with no undo history.
export function showLayout(page, raw) {
  return page.evaluate(value => {
    adoptLayout({ raw: value });
    clearUndoHistory();
    render();
  }, raw);
}

export const editorRaw = page => page.evaluate(() => layout.raw);

// Uncaught script errors only: failed requests that a test provokes also log console errors.
export const scriptErrors = page => page.errors.filter(error => error.startsWith('pageerror'));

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

// Runs `fn(m, arg)` in the page, where `m` holds the page's own modules (the same instances the
// page runs on): `store`, `session`, `edits`, `items`, `shell`, `dragDrop`, `folderWindow`, `device`, `geometry`, and `el`.
// `fn` travels as source text, so it may use nothing from the test's scope but `arg`.
export function inPage(page, fn, arg) {
  return page.evaluate(async ({ source, arg }) => {
    const names = ['main', 'edits', 'items', 'shell', 'drag-drop', 'folder-window', 'device', 'geometry'];
    const [main, edits, items, shell, dragDrop, folderWindow, device, geometry] =
      await Promise.all(names.map(name => import(`/${name}.js`)));
    const m = { store: main.store, session: main.session, edits, items, shell, dragDrop, folderWindow, device, geometry, el: shell.el };
    return (0, eval)(`(${source})`)(m, arg);
  }, { source: fn.toString(), arg });
}

// Replaces the editor's layout without the phone: a fresh, drawn layout with no undo history.
export function showLayout(page, raw) {
  return inPage(page, (m, value) => { m.store.replace(m.items.normaliseLayout({ raw: value })); }, raw);
}

export const editorRaw = page => inPage(page, m => m.store.raw);
export const undoDepth = page => inPage(page, m => m.store.undoDepth);

// Uncaught script errors only: failed requests that a test provokes also log console errors.
export const scriptErrors = page => page.errors.filter(error => error.startsWith('pageerror'));

// Small home screens for the node tests of the page's model, and a store loaded with one.
import { normaliseLayout } from '../../../src/frontend/items.js';
import { Store } from '../../../src/frontend/store.js';

export const app = (name) => ({ displayName: name, bundleIdentifier: 'com.example.' + name.toLowerCase() });
export const apps = (prefix, count) => Array.from({ length: count }, (_, i) => app(prefix + i));
export const folder = (name, ...pages) => ({ listType: 'folder', displayName: name, iconLists: pages });
export const widget = (gridSize, name = 'weather') => ({ gridSize, containerBundleIdentifier: 'com.example.' + name });

// A store holding `raw`, and the errors it logged.
export function storeWith(raw) {
  const errors = [];
  const store = new Store({ logError: (operation, error) => errors.push({ operation, message: error.message }) });
  store.replace(normaliseLayout({ raw: structuredClone(raw) }));
  return { store, errors };
}

// Names of every list of raw: folders as {name: [[...], ...]}, widgets by size, others as they are.
export function shape(raw) {
  return raw.map((list) => list.map((item) => {
    if (item && item.listType === 'folder') {
      return { [item.displayName]: (item.iconLists || []).map((p) => p.map((a) => (a && a.displayName) ?? a)) };
    }
    if (item && item.gridSize) return '[' + item.gridSize + ']';
    return item && typeof item === 'object' ? item.displayName : item;
  }));
}

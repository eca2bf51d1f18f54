// Item kinds and names: a layout made safe to index, and a widget titled by its app's name.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { appNamesByBundle, normaliseLayout, widgetName } from '../../src/frontend/items.js';
import { app, folder } from './model/fixtures.mjs';

test('a layout answer becomes a list of lists with the dock first, other fields kept', () => {
  const cases = [
    [null, { raw: [[]] }],
    [{ raw: 'x', extra: 1 }, { raw: [[]], extra: 1 }],
    [{ raw: [] }, { raw: [[]] }],
    [{ raw: [null, [app('a')], 'page'] }, { raw: [[], [app('a')], []] }],
  ];
  for (const [answer, want] of cases) assert.deepEqual(normaliseLayout(answer), want, JSON.stringify(answer));
});

test('a widget is titled by its app\'s name when the app is in the layout, else by its identifiers', () => {
  const names = appNamesByBundle([[{ displayName: 'Calendar', bundleIdentifier: 'com.apple.mobilecal' }],
    [folder('Tools', [app('Weather')])]]);
  const cases = [
    [{ containerBundleIdentifier: 'com.apple.mobilecal', gridSize: 'small' }, 'Calendar'],
    [{ containerBundleIdentifier: 'com.example.weather', gridSize: 'small' }, 'Weather'],
    [{ containerBundleIdentifier: 'com.apple.news', gridSize: 'large' }, 'news'],
    [{ widgetIdentifier: 'com.apple.Batteries.widget', gridSize: 'small' }, 'widget'],
    [{ gridSize: 'small' }, ''],
  ];
  for (const [widget, want] of cases) assert.equal(widgetName(widget, names), want, JSON.stringify(widget));
});

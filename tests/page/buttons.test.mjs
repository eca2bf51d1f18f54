// The header buttons come from one function of the layout, the phone and the work under way.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { buttonStates } from '../../src/frontend/buttons.js';

const idle = { hasLayout: true, canUndo: true, canRedo: true, connected: true, loading: false, applying: false, phoneCount: 1 };
const all = (on) => ({ apply: on, applyAllShown: false, applyAll: false, load: on, loadWiggle: false, undo: on, redo: on, massEdit: on });

test('each state of the page gives each button its state', () => {
  const cases = [
    { name: 'editing with a phone', status: idle, want: all(true) },
    // An edit or an undo during an apply never enables a second apply.
    { name: 'applying', status: { ...idle, applying: true }, want: all(false) },
    { name: 'loading', status: { ...idle, loading: true }, want: all(false) },
    { name: 'phone gone', status: { ...idle, connected: false }, want: { ...all(true), apply: false, load: false } },
    { name: 'phone, nothing loaded yet', status: { ...idle, hasLayout: false, canUndo: false, canRedo: false },
      want: { ...all(false), load: true, loadWiggle: true } },
    { name: 'no phone, nothing loaded', status: { ...idle, hasLayout: false, canUndo: false, canRedo: false, connected: false },
      want: all(false) },
    { name: 'nothing to undo or redo', status: { ...idle, canUndo: false, canRedo: false }, want: { ...all(true), undo: false, redo: false } },
    // Applying to every phone is offered beside Apply while several are attached, and is busy as Apply is.
    { name: 'two phones', status: { ...idle, phoneCount: 2 }, want: { ...all(true), applyAllShown: true, applyAll: true } },
    { name: 'two phones, applying', status: { ...idle, phoneCount: 2, applying: true }, want: { ...all(false), applyAllShown: true } },
  ];
  for (const { name, status, want } of cases) assert.deepEqual(buttonStates(status), want, name);
});

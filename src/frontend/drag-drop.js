// Drag and drop: its drop indicators and the drops on the pages and the dock, bound once at
// their containers; the drag under way is the session's. The folder window and the app list
// start drags and take drops through the helpers exported here.
import { planCellDrop, planItemDrop } from './drop-plan.js';
import { delegate, el } from './shell.js';

const DROP_INDICATORS = ['drop-left', 'drop-right', 'drop-into', 'drop-swap', 'drop-create-folder', 'drag-hover-cell'];

// The element showing a drop indicator: this module's own drawing state.
let indicatedNode = null;

export function beginDrag(session, event, source, node) {
  session.beginDrag(source);
  node.classList.add('dragging');
  document.body.classList.add('is-dragging');
  for (const screen of el['pages-row'].querySelectorAll('.phone-screen[data-zone]')) screen.classList.add('drag-hover');
  el.dock.classList.add('drag-hover');
  event.dataTransfer.effectAllowed = 'move';
  event.dataTransfer.setData('text/plain', '');
}

function clearDropIndicators() {
  if (indicatedNode) indicatedNode.classList.remove(...DROP_INDICATORS);
  indicatedNode = null;
}

export function showDropIndicator(node, indicator) {
  if (indicatedNode !== node) clearDropIndicators();
  node.classList.remove(...DROP_INDICATORS);
  node.classList.add(indicator);
  indicatedNode = node;
}

export function leaveDropTarget(node) {
  if (indicatedNode === node) clearDropIndicators();
}

export function clearAllDragState(session) {
  clearDropIndicators();
  for (const node of document.querySelectorAll('.dragging, .drag-hover')) node.classList.remove('dragging', 'drag-hover');
  document.body.classList.remove('is-dragging');
  session.endDrag();
}

// Where over `node` the pointer is: 'left', 'center' or 'right' (the dock has no centre).
export function getDropZone(event, node) {
  const rect = node.getBoundingClientRect();
  const ratio = rect.width > 0 ? (event.clientX - rect.left) / rect.width : 0.5;
  const zone = ratio < 0.25 ? 'left' : ratio > 0.75 ? 'right' : 'center';
  if (zone === 'center' && node.dataset.zone === 'dock') return ratio < 0.5 ? 'left' : 'right';
  return zone;
}

function targetOf(node) {
  return { zone: node.dataset.zone, pageIdx: Number(node.dataset.pageIdx), itemIdx: Number(node.dataset.itemIdx) };
}

// What a drop of the dragged item on an item element would do, and its indicator.
function planDrop(store, source, node, pointerZone) {
  const plan = planItemDrop(store.raw, source, targetOf(node), pointerZone);
  return { indicator: plan.indicator, run: () => store.edit(plan.edit) };
}

// Where a drop on a cell (an empty cell or a dock slot) puts the dragged item.
function cellOf(cell) {
  if (cell.classList.contains('dock-slot')) return { zone: 'dock' };
  return { ...targetOf(cell), insertIdx: Number(cell.dataset.insertIdx) };
}

function acceptDrag(event) {
  event.preventDefault();
  event.stopPropagation();
  event.dataTransfer.dropEffect = 'move';
}

function bindGridContainer(store, session, container) {
  delegate(container, 'dragstart', '.grid-item[draggable="true"]', (event, node) => beginDrag(session, event, targetOf(node), node));
  delegate(container, 'dragend', '.grid-item', () => clearAllDragState(session));
  delegate(container, 'dragover', '.grid-item:not(.grid-filler)', (event, node) => {
    if (!session.drag) return;
    acceptDrag(event);
    showDropIndicator(node, planDrop(store, session.drag, node, getDropZone(event, node)).indicator);
  });
  delegate(container, 'dragover', '.empty-cell, .dock-slot', (event, cell) => {
    if (!session.drag) return;
    acceptDrag(event);
    showDropIndicator(cell, 'drag-hover-cell');
  });
  delegate(container, 'dragleave', '.grid-item, .empty-cell, .dock-slot', (event, node) => leaveDropTarget(node));
  delegate(container, 'drop', '.grid-item:not(.grid-filler)', (event, node) => {
    event.preventDefault();
    event.stopPropagation();
    const source = session.drag;
    const plan = source && planDrop(store, source, node, getDropZone(event, node));
    clearAllDragState(session);
    if (plan) plan.run();
  });
  delegate(container, 'drop', '.empty-cell, .dock-slot', (event, cell) => {
    event.preventDefault();
    event.stopPropagation();
    const source = session.drag;
    clearAllDragState(session);
    if (source) store.edit(planCellDrop(store.raw, source, cellOf(cell)).edit);
  });
}

// A drop on the dock's own grid, between or around its slots, appends to the dock.
function bindDockGrid(store, session) {
  const grid = el['dock-grid'];
  grid.addEventListener('dragover', (event) => {
    if (session.drag && event.target === grid) event.preventDefault();
  });
  grid.addEventListener('drop', (event) => {
    if (event.target !== grid) return;
    event.preventDefault();
    event.stopPropagation();
    const source = session.drag;
    clearAllDragState(session);
    if (source) store.edit(planCellDrop(store.raw, source, { zone: 'dock' }).edit);
  });
}

export function bindDragAndDrop(store, session) {
  bindGridContainer(store, session, el['pages-row']);
  bindGridContainer(store, session, el['dock-grid']);
  bindDockGrid(store, session);
  // The web view does not always deliver dragend; these make sure a drag never sticks.
  document.addEventListener('dragover', (event) => {
    if (session.drag) event.preventDefault();
  });
  document.addEventListener('drop', (event) => {
    event.preventDefault();
    clearAllDragState(session);
  });
  document.addEventListener('mouseup', () => {
    if (document.body.classList.contains('is-dragging')) clearAllDragState(session);
  });
}

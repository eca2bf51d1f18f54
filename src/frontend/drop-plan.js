// What a drop does: the mapping from where the dragged item is let go to one edit and the
// indicator shown while it hovers there. Pure; node imports it for the tests and the fuzzer.
import * as edits from './edits.js';
import { isApp, isFolder, isWidget, itemAt, listAt } from './items.js';

function insertBeside(source, target, side) {
  const at = { ...target, itemIdx: side === 'left' ? target.itemIdx : target.itemIdx + 1 };
  return { indicator: side === 'left' ? 'drop-left' : 'drop-right', edit: (raw) => edits.moveItem(raw, source, at) };
}

// A drop of `source` on the item element `target` ({zone, pageIdx, itemIdx}), the pointer over
// its 'left', 'center' or 'right' part.
export function planItemDrop(raw, source, target, pointerZone) {
  if (pointerZone !== 'center') return insertBeside(source, target, pointerZone);
  const dragged = itemAt(raw, source);
  const targetItem = (listAt(raw, target.pageIdx) || [])[target.itemIdx];
  if (isFolder(targetItem) && isApp(dragged)) {
    return { indicator: 'drop-into', edit: (copy) => edits.moveIntoFolder(copy, source, target) };
  }
  if (isApp(targetItem) && isApp(dragged)) {
    return { indicator: 'drop-create-folder', edit: (copy) => edits.createFolder(copy, source, target) };
  }
  // An entry taken out of a folder window is one entry, not its folder: it never trades places
  // with a whole item, it goes beside the target instead. A widget never trades places into the
  // Dock: the Dock's item goes before it.
  if (source.zone === 'folder') return insertBeside(source, target, 'right');
  if (source.pageIdx === -1 && isWidget(targetItem)) return insertBeside(source, target, 'left');
  return { indicator: 'drop-swap', edit: (copy) => edits.swapItems(copy, source, target) };
}

// A drop on an empty cell of a page (insertion index `insertIdx`) or on the Dock's free space.
export function planCellDrop(raw, source, cell) {
  const target = cell.zone === 'dock'
    ? { zone: 'dock', pageIdx: -1, itemIdx: raw[0].length }
    : { zone: cell.zone, pageIdx: cell.pageIdx, itemIdx: cell.insertIdx };
  return { indicator: 'drag-hover-cell', edit: (copy) => edits.moveItem(copy, source, target) };
}

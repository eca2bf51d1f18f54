// The edit fuzzer's keyboard and menu operations: a tile picked up and carried by a few random
// keys, or a random entry of its menu of moves. A dropped move must commit exactly the layout
// that was shown while it was under way.
import { MOVE_KEYS, moveByKey, moveEdit, startMove } from '../../../src/frontend/key-moves.js';
import { menuMoves } from '../../../src/frontend/move-menu.js';

const KEYS = [...Object.keys(MOVE_KEYS), 'Home', 'x'];

function keyMove(rng, raw, place) {
  let move = startMove(raw, place);
  if (!move) return null;
  let shown = null;
  const keys = Array.from({ length: 1 + rng.below(6) }, () => rng.pick(KEYS));
  for (const key of keys) {
    const result = moveByKey(raw, move, key);
    if (result.refusal) continue;
    move = result.move;
    shown = JSON.stringify(result.preview.raw);
  }
  return {
    name: 'keyMove', args: [place, keys],
    run: (r) => {
      const moved = moveEdit(move)(r);
      if (moved && JSON.stringify(r) !== shown) throw new Error('the drop differs from the move shown');
      return moved;
    },
  };
}

function menuMove(rng, raw, place) {
  let entries = menuMoves(raw, place);
  const labels = [];
  while (entries.length > 0) {
    const entry = rng.pick(entries);
    labels.push(entry.label);
    if (entry.edit) return { name: 'menuMove', args: [place, labels], run: entry.edit };
    entries = entry.entries || [];
  }
  return null;
}

// One keyboard or menu edit of the tile at `place`, or null when there is none to make.
export function randomKeyOrMenuEdit(rng, raw, place) {
  return rng.chance(0.5) ? keyMove(rng, raw, place) : menuMove(rng, raw, place);
}

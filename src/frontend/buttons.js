// The header buttons' states, all from one function of the store, the phone and the work under
// way; nothing else enables or disables them. No DOM but the elements passed in.

// `status`: { hasLayout, canUndo, canRedo, connected, loading, applying, phoneCount }.
export function buttonStates({ hasLayout, canUndo, canRedo, connected, loading, applying, phoneCount }) {
  const busy = loading || applying;
  const apply = hasLayout && connected && !busy;
  return {
    apply,
    // "Apply to every iPhone…" is there while several phones are attached, enabled as Apply is.
    applyAllShown: phoneCount > 1,
    applyAll: apply && phoneCount > 1,
    load: connected && !busy,
    loadWiggle: connected && !hasLayout && !busy,
    undo: canUndo && !busy,
    redo: canRedo && !busy,
    massEdit: hasLayout && !busy,
  };
}

// `el` holds the page's elements by id.
export function renderButtons(el, status) {
  const states = buttonStates(status);
  el['btn-apply'].disabled = !states.apply;
  el['btn-apply-all'].classList.toggle('hidden', !states.applyAllShown);
  el['btn-apply-all'].disabled = !states.applyAll;
  el['btn-refresh'].disabled = !states.load;
  el['btn-refresh'].classList.toggle('wiggle', states.loadWiggle);
  el['btn-undo'].disabled = !states.undo;
  el['btn-redo'].disabled = !states.redo;
  el['btn-mass-edit'].disabled = !states.massEdit;
}

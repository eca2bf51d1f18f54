// What the page is doing besides its layout, for the views to read: a load or an apply under
// way, whether a phone is attached, the open folder and the drag in flight. Changed only through
// its methods; every change ends in one 'change' event. No DOM; node imports it for the tests.
export class Session extends EventTarget {
  #state = { loading: false, applying: false, connected: false, openFolder: null, drag: null, fixOffered: false };

  get loading() { return this.#state.loading; }
  get applying() { return this.#state.applying; }
  get busy() { return this.#state.loading || this.#state.applying; }
  get connected() { return this.#state.connected; }
  // The open folder: {pageIdx, itemIdx} of its tile and the folder object drawn; null when closed.
  get openFolder() { return this.#state.openFolder; }
  // The source of the drag under way ({zone, pageIdx, itemIdx, ...}); null when there is none.
  get drag() { return this.#state.drag; }
  // The apply offered to fix where the layout breaks the phone's rules: its next click agrees.
  get fixOffered() { return this.#state.fixOffered; }

  setLoading(loading) { this.#set('loading', !!loading); }
  setApplying(applying) { this.#set('applying', !!applying); }
  setConnected(connected) { this.#set('connected', !!connected); }
  showFolder(place) { this.#set('openFolder', place); }
  closeFolder() { this.#set('openFolder', null); }
  beginDrag(source) { this.#set('drag', source); }
  endDrag() { this.#set('drag', null); }
  offerFix(offered) { this.#set('fixOffered', !!offered); }

  #set(name, value) {
    if (this.#state[name] === value) return;
    this.#state = { ...this.#state, [name]: value };
    this.dispatchEvent(new CustomEvent('change', { detail: { changed: name } }));
  }
}

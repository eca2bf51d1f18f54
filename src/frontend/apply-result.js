// The notice after an apply whose read-back differs from what was sent: what the phone changed,
// listed, and one click back to the layout the phone held before the apply.
import { describePhoneChanges } from './changes.js';
import { createTextElement, el, hide, show } from './shell.js';

// `changes`: summarizeChanges of what was sent against what the phone read back.
export function showApplyResult(changes) {
  el['apply-result-title'].textContent = describePhoneChanges(changes);
  el['apply-result-list'].replaceChildren(
    ...changes.map((change) => createTextElement('li', `change-row change-${change.action}`, change.text)));
  show(el['apply-result']);
}

export function hideApplyResult() {
  hide(el['apply-result']);
}

// `restore()` answers whether the layout from before the apply is now in the editor.
export function bindApplyResult(restore) {
  el['apply-result-dismiss'].addEventListener('click', hideApplyResult);
  el['apply-result-restore'].addEventListener('click', async () => {
    const button = el['apply-result-restore'];
    button.disabled = true;
    try {
      if (await restore()) hideApplyResult();
    } finally {
      button.disabled = false;
    }
  });
}

// The header's drop-down panels (Backups, Mass Edit, Changes) for keyboards and screen readers:
// each button tells whether its panel is open, and Escape closes the open panel and gives the
// focus back to its button. The panels' own modules still open, fill and close them.
import { el, hide, isShown } from './shell.js';

const DROPDOWNS = [['btn-backups', 'backups-menu'], ['btn-mass-edit', 'mass-edit-menu'], ['btn-changes', 'changes-menu']];

export function bindDropdowns() {
  for (const [buttonId, panelId] of DROPDOWNS) {
    const button = el[buttonId];
    const panel = el[panelId];
    button.setAttribute('aria-controls', panelId);
    const tell = () => button.setAttribute('aria-expanded', String(isShown(panel)));
    tell();
    new MutationObserver(tell).observe(panel, { attributes: true, attributeFilter: ['class'] });
    panel.parentElement.addEventListener('keydown', (event) => {
      if (event.key !== 'Escape' || !isShown(panel)) return;
      event.preventDefault();
      hide(panel);
      button.focus();
    });
  }
}

// axe-core in the page: the WCAG 2.2 A and AA rules, run on the page as it stands.
import { createRequire } from 'node:module';

const AXE_SOURCE = createRequire(import.meta.url).resolve('axe-core/axe.min.js');
const WCAG_TAGS = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'wcag22a', 'wcag22aa'];

// Each violation as "rule: what is wrong (first offending elements)"; [] when there is none.
export async function wcagViolations(page) {
  if (!(await page.evaluate(() => 'axe' in window))) await page.addScriptTag({ path: AXE_SOURCE });
  const violations = await page.evaluate(tags => window.axe.run(document, { runOnly: { type: 'tag', values: tags } })
    .then(result => result.violations.map(v => ({ id: v.id, help: v.help, targets: v.nodes.slice(0, 3).map(n => n.target.join(' ')) }))),
  WCAG_TAGS);
  return violations.map(v => `${v.id}: ${v.help} (${v.targets.join(', ')})`);
}

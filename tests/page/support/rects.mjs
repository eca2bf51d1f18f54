// Prints where elements of the page are: starts page_test_host, opens the page in chromium at
// the window's viewport size and prints {selector: {x, y, width, height} or null} as JSON.
// Usage: node rects.mjs [--phones JSON] [--wait-ms N] selector...
// The app window shows the same page at the same size with the same font, so these rectangles
// locate the elements in the window closely.
import { parseArgs } from 'node:util';
import { launchBrowser, newPage, startHost } from './rig.mjs';

const { values, positionals } = parseArgs({
  options: { phones: { type: 'string' }, 'wait-ms': { type: 'string', default: '1000' } },
  allowPositionals: true,
});

const host = await startHost();
let browser;
try {
  if (values.phones) await host.setPhones(JSON.parse(values.phones));
  browser = await launchBrowser();
  const page = await newPage(browser, host);
  await page.waitForTimeout(Number(values['wait-ms']));
  const rects = {};
  for (const selector of positionals) {
    const box = await page.locator(selector).first().boundingBox({ timeout: 5_000 }).catch(() => null);
    rects[selector] = box;
  }
  console.log(JSON.stringify(rects));
} finally {
  await browser?.close();
  await host.stop();
}

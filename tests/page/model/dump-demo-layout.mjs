// Writes demo-layout.json, the simulated phone's 15-page home screen (the demo's), for the
// model fuzzer: node dump-demo-layout.mjs   (PAGE_TEST_HOST set)
import { writeFileSync } from 'node:fs';
import { startHost } from '../support/rig.mjs';

const host = await startHost();
try {
  await host.setLayout('large');
  await host.api('/api/device');  // the app reads a phone's layout once it has seen the phone
  const answer = await host.api('/api/layout');
  if (!answer.ok) throw new Error('GET /api/layout: ' + answer.status + ' ' + await answer.text());
  const layout = await answer.json();
  writeFileSync(new URL('./demo-layout.json', import.meta.url), JSON.stringify(layout.raw) + '\n');
} finally {
  await host.stop();
}

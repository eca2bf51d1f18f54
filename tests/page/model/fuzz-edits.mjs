// Runs the model fuzzer until `edits` edits have run (or one seed if given), round-robin over
// the layouts, and prints the count, the seeds and any finding with the command that reproduces it.
// Usage: node fuzz-edits.mjs [edits=1000000] [first seed=1] [edits per run=500]
import { LAYOUTS, fuzzOnce } from './fuzz.mjs';

const [total = 1_000_000, firstSeed = 1, perRun = 500] = process.argv.slice(2).map(Number);
const names = Object.keys(LAYOUTS);
let ran = 0;
let committed = 0;
let seed = firstSeed;
const started = Date.now();
while (ran < total) {
  const name = names[(seed - firstSeed) % names.length];
  const steps = Math.min(perRun, total - ran);
  const result = fuzzOnce(name, seed, steps);
  committed += result.committed;
  if (result.finding) {
    console.log(JSON.stringify(result.finding, null, 2));
    console.log(`reproduce: node tests/page/model/fuzz-edits.mjs ${steps} ${seed} ${steps}   (layout "${name}")`);
    process.exit(1);
  }
  ran += steps;
  seed++;
  if ((seed - firstSeed) % 200 === 0) console.log(`${ran} edits so far, seeds ${firstSeed}..${seed - 1}, no finding`);
}
console.log(`${ran} edits (${committed} committed, the rest refused) in ${seed - firstSeed} runs of up to ${perRun}, ` +
  `seeds ${firstSeed}..${seed - 1}, layouts ${names.join(', ')}: no finding (${((Date.now() - started) / 1000).toFixed(1)} s)`);

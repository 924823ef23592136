'use strict';
// belvane over its stand-in: calls per second of getPermission() and requestPermission(), one at
// a time and 100 at once, and the process's memory after 1 000 calls against after 10 000 and
// 100 000 (no growth): the resident set, and the part of it outside the JavaScript heap. Run with the built module and a qualifying bundle id:
//   BELVANE_MODULE=build/release/belvane/belvane.node BELVANE_SIM_BUNDLE_ID=com.kestrivalon.bench \
//     node --expose-gc bench/belvane_calls.js [calls, default 100000]
const belvane = require(process.env.BELVANE_MODULE);

const total = Number(process.argv[2] || 100000);
const hold = setInterval(() => {}, 1000);  // an outstanding call does not keep the loop alive

async function timed(name, calls, inFlight) {
  const started = process.hrtime.bigint();
  for (let done = 0; done < calls; done += inFlight) {
    const batch = [];
    for (let i = 0; i < inFlight && done + i < calls; ++i) batch.push(belvane[name]());
    const results = await Promise.all(batch);
    if (results.some((result) => result !== 'default')) throw new Error(`unexpected ${results}`);
  }
  const seconds = Number(process.hrtime.bigint() - started) / 1e9;
  return calls / seconds;
}

// The process's resident memory, and what of it is not the JavaScript heap that V8 has reserved
// (heapTotal, which V8 grows after collections as it sees fit): the module's, the stand-in's and
// node's own native memory. In KiB, after a full collection where node allows it (--expose-gc).
function memory() {
  if (global.gc) global.gc();
  const usage = process.memoryUsage();
  return { rss: Math.round(usage.rss / 1024), heapUsed: Math.round(usage.heapUsed / 1024),
           heapTotal: Math.round(usage.heapTotal / 1024),
           native: Math.round((usage.rss - usage.heapTotal) / 1024) };
}

async function main() {
  for (const name of ['getPermission', 'requestPermission']) {
    for (const inFlight of [1, 100]) {
      const rate = await timed(name, 20000, inFlight);
      console.log(`${name}, ${inFlight} at a time: ${Math.round(rate)} calls/s`);
    }
  }
  // Memory after 1 000 calls, then after ten times as many, up to `total`.
  let made = 0;
  let first = 0;
  for (let checkpoint = 1000; made < total; checkpoint = Math.min(checkpoint * 10, total)) {
    await timed('getPermission', checkpoint - made, 100);
    made = checkpoint;
    const now = memory();
    if (checkpoint === 1000) first = now.native;
    const change = now.native - first;
    console.log(`after ${made} calls: resident ${now.rss} KiB, of it outside the JavaScript heap ` +
                `${now.native} KiB (${change >= 0 ? '+' : ''}${change}); heap used ${now.heapUsed} KiB of ${now.heapTotal}`);
  }
  clearInterval(hold);
}

main().catch((error) => { console.error(error); process.exitCode = 1; clearInterval(hold); });

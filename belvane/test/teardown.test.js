'use strict';
// The environment going away with a call outstanding: nothing is written, nothing fails later,
// and an outstanding call never keeps the event loop alive.
const assert = require('node:assert/strict');
const { describe, test } = require('node:test');
const { BUNDLE, run } = require('./support');

// The center answers well after the worker is gone.
const LATE = { BELVANE_SIM_BUNDLE_ID: BUNDLE, BELVANE_SIM_DELAY_MS: '300' };
// A request error would write an event line if the call still delivered.
const FAILING = { ...LATE, BELVANE_SIM_REQUEST_ERROR: 'UNErrorDomain:1' };

// Whether belvane.node is still mapped into this process.
const mapped = `require('node:fs').readFileSync('/proc/self/maps', 'utf8').includes('belvane.node')`;

describe('a worker that loaded the module goes away while its call is outstanding', { concurrency: true }, () => {
  // Each call's platform calls up to the outstanding answer; after teardown nothing follows it:
  // an authorization that succeeds late starts no settings read.
  const calls = {
    requestPermission: ['bundle', 'center', 'request 7'],
    getPermission: ['bundle', 'center', 'settings'],
  };
  const cases = [];
  for (const [how, rest] of [['terminated', 'setInterval(() => {}, 1000);'],
    // The call does not hold the worker's loop: once it stops waiting, the worker ends by itself.
    ['ending by itself', '']]) {
    cases.push([how, 'requestPermission', 'failing', FAILING, rest]);
    cases.push([how, 'requestPermission', 'granted without error', { ...LATE, BELVANE_SIM_STATUS_AFTER_REQUEST: '2' }, rest]);
    cases.push([how, 'getPermission', 'reading', LATE, rest]);
  }
  for (const [how, name, answer, sim, rest] of cases) {
    test(`${how}, in ${name} (${answer}): no line, no further call, no failure when the center answers later`, async () => {
      // Only the worker loads the module.
      const result = await run(`
        const { Worker } = require('node:worker_threads');
        const worker = new Worker(\`
          const { parentPort } = require('node:worker_threads');
          const belvane = require(process.env.BELVANE_MODULE);
          belvane.${name}().then(() => parentPort.postMessage('settled'));
          // Once the center has been asked, its answer is outstanding.
          const fs = require('node:fs');
          const asked = () => fs.existsSync(process.env.BELVANE_SIM_LOG) && fs.readFileSync(process.env.BELVANE_SIM_LOG, 'utf8')
            .includes('${calls[name].at(-1)}');
          const wait = () => { if (asked()) { parentPort.postMessage('started'); ${rest} } else setTimeout(wait, 5); };
          wait();
        \`, { eval: true });
        const seen = [];
        worker.on('message', (message) => {
          seen.push(message);
          if (message === 'started' && ${how === 'terminated'}) worker.terminate();
        });
        worker.on('exit', () => {
          const mappedAtExit = ${mapped};
          // Well past the center's answer.
          setTimeout(() => done({ seen, mappedAtExit, mappedLater: ${mapped} }), 900);
        });
      `, sim, { load: false });
      assert.equal(result.signal, null, result.stderr);
      assert.equal(result.status, 0, result.stderr);
      assert.deepEqual(result.value, { seen: ['started'], mappedAtExit: true, mappedLater: true });
      assert.equal(result.stderr, '');
      assert.deepEqual(result.calls, calls[name]);
    });
  }
});

describe('the process exits while a call is outstanding', { concurrency: true }, () => {
  // With a late answer the process is gone first: nothing is written. With an early one the
  // answer may land before, during or after the teardown: whatever it does, it must not fail, and
  // only a call that ended before the teardown may have written its line or settled.
  const LINE = '{"event":"native-belvane-error","operation":"request","domain":"user-notifications","code":1}\n';
  for (const delay of ['0', '1', '5', '20', '300']) {
    for (const exit of ['process.exit(0)', '/* the loop ends by itself */']) {
      test(`center answering after ${delay} ms, ${exit}`, async () => {
        for (let attempt = 0; attempt < 3; attempt++) {
          const result = await run(`
            belvane.requestPermission().then(() => process.stdout.write('"settled"'));
            belvane.getPermission();
            ${exit}
          `, { ...FAILING, BELVANE_SIM_DELAY_MS: delay }, { bare: true, leakCheck: exit !== 'process.exit(0)' });
          assert.equal(result.signal, null, result.stderr);
          assert.equal(result.status, 0, result.stderr);
          if (delay === '300') {
            assert.equal(result.value, undefined);
            assert.equal(result.stderr, '');
          } else {
            assert.ok([undefined, 'settled'].includes(result.value), String(result.value));
            assert.ok(['', LINE].includes(result.stderr), result.stderr);
          }
        }
      });
    }
  }
});

describe('a host that never services the main queue', () => {
  test('the call stays pending, nothing reaches the platform, and the loop is not held', async () => {
    const held = await run(`
      let settled = false;
      belvane.getPermission().then(() => { settled = true; });
      belvane.requestPermission().then(() => { settled = true; });
      setTimeout(() => done({ settled }), 300);
    `, { BELVANE_SIM_BUNDLE_ID: BUNDLE, BELVANE_SIM_MAIN_QUEUE: 'stalled' });
    assert.equal(held.status, 0, held.stderr);
    assert.deepEqual(held.value, { settled: false });
    assert.deepEqual(held.calls, []);

    // Without a timer of its own the script ends, its promises unsettled.
    const bare = await run(`
      belvane.getPermission().then(() => process.stdout.write('"settled"'));
      belvane.requestPermission().then(() => process.stdout.write('"settled"'));
    `, { BELVANE_SIM_BUNDLE_ID: BUNDLE, BELVANE_SIM_MAIN_QUEUE: 'stalled' }, { bare: true });
    assert.equal(bare.status, 0, bare.stderr);
    assert.equal(bare.value, undefined);
    assert.equal(bare.stderr, '');
  });

  test('a bare script must hold the loop itself until its promise settles', async () => {
    const sim = { BELVANE_SIM_BUNDLE_ID: BUNDLE, BELVANE_SIM_STATUS: '2', BELVANE_SIM_DELAY_MS: '200' };
    const bare = await run(`belvane.getPermission().then((v) => process.stdout.write(JSON.stringify(v)));`,
      sim, { bare: true });
    assert.equal(bare.status, 0, bare.stderr);
    assert.equal(bare.value, undefined);
    const holding = await run(`
      const hold = setInterval(() => {}, 1000);
      belvane.getPermission().then((v) => { process.stdout.write(JSON.stringify(v)); clearInterval(hold); });
    `, sim, { bare: true });
    assert.equal(holding.status, 0, holding.stderr);
    assert.equal(holding.value, 'granted');
  });
});

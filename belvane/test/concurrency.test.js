'use strict';
const assert = require('node:assert/strict');
const { test } = require('node:test');
const { BUNDLE, run, events } = require('./support');

test('many calls in flight at once, answered late and on several threads, resolve independently', async () => {
  // Reads resolve with the settings, requests with their error: each call its own answer.
  const result = await run(`
    const calls = [];
    for (let i = 0; i < 400; i++) {
      calls.push(i % 2 === 0 ? belvane.getPermission() : belvane.requestPermission());
    }
    Promise.all(calls).then(done);
  `, {
    BELVANE_SIM_BUNDLE_ID: BUNDLE, BELVANE_SIM_STATUS: '3', BELVANE_SIM_REQUEST_ERROR: 'UNErrorDomain:1',
    BELVANE_SIM_DELAY_MS: '30',
  });
  assert.equal(result.status, 0, result.stderr);
  assert.equal(result.value.length, 400);
  result.value.forEach((value, i) => assert.equal(value, i % 2 === 0 ? 'granted' : 'denied', `call ${i}`));
  const lines = events(result);
  assert.equal(lines.length, 200);
  for (const line of lines) {
    assert.deepEqual(line, { event: 'native-belvane-error', operation: 'request', domain: 'user-notifications', code: 1 });
  }
  const count = (call) => result.calls.filter((line) => line === call).length;
  assert.deepEqual([count('bundle'), count('center'), count('settings'), count('request 7')], [400, 400, 200, 200]);
});

test('thousands of calls settle and leave nothing behind while the environment lives', async () => {
  // Each call holds a thread-safe function, one of the runtime's async handles, until it is
  // released; one never released would stay until the environment is torn down. (Under
  // AddressSanitizer the leak check at exit covers the calls' memory too.)
  const result = await run(`
    const handles = () => process.report.getReport().libuv.filter((handle) => handle.type === 'async').length;
    (async () => {
      const before = handles();
      let peak = 0;
      const counts = {};
      for (let round = 0; round < 10; round++) {
        const calls = [];
        for (let i = 0; i < 500; i++) {
          calls.push(i % 3 === 0 ? belvane.requestPermission() : belvane.getPermission());
        }
        peak = Math.max(peak, handles());
        for (const value of await Promise.all(calls)) counts[value] = (counts[value] ?? 0) + 1;
      }
      // A released handle is closed on a later turn of the loop.
      let after = handles();
      for (let turn = 0; turn < 500 && after > before; turn++) {
        await new Promise((resolve) => setTimeout(resolve, 10));
        after = handles();
      }
      done({ counts, before, peak, after });
    })();
  `, { BELVANE_SIM_BUNDLE_ID: BUNDLE, BELVANE_SIM_STATUS: '1', BELVANE_SIM_STATUS_AFTER_REQUEST: '1' },
  { timeoutMs: 120000 });
  assert.equal(result.status, 0, result.stderr);
  const { counts, before, peak, after } = result.value;
  assert.deepEqual(counts, { denied: 5000 });
  // The count sees the calls' handles at all.
  assert.ok(peak >= before + 500, `peak ${peak}, before ${before}`);
  assert.equal(after, before);
  assert.equal(result.stderr, '');
});

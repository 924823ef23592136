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

test('thousands of calls all settle (under AddressSanitizer, its leak check covers them too)', async () => {
  const result = await run(`
    (async () => {
      const counts = {};
      for (let round = 0; round < 10; round++) {
        const calls = [];
        for (let i = 0; i < 500; i++) {
          calls.push(i % 3 === 0 ? belvane.requestPermission() : belvane.getPermission());
        }
        for (const value of await Promise.all(calls)) counts[value] = (counts[value] ?? 0) + 1;
      }
      done(counts);
    })();
  `, { BELVANE_SIM_BUNDLE_ID: BUNDLE, BELVANE_SIM_STATUS: '1', BELVANE_SIM_STATUS_AFTER_REQUEST: '1' },
  { timeoutMs: 120000 });
  assert.equal(result.status, 0, result.stderr);
  assert.deepEqual(result.value, { denied: 5000 });
  assert.equal(result.stderr, '');
});

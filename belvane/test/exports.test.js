'use strict';
const assert = require('node:assert/strict');
const { test } = require('node:test');
const { BUNDLE, modulePath, run } = require('./support');

test('exports exactly the two functions, writable and configurable but not enumerable', () => {
  const belvane = require(modulePath);
  assert.deepEqual(Object.getOwnPropertyNames(belvane), ['getPermission', 'requestPermission']);
  assert.deepEqual(Object.keys(belvane), []);
  for (const name of ['getPermission', 'requestPermission']) {
    const descriptor = Object.getOwnPropertyDescriptor(belvane, name);
    assert.equal(typeof descriptor.value, 'function', name);
    assert.deepEqual(
      { writable: descriptor.writable, enumerable: descriptor.enumerable, configurable: descriptor.configurable },
      { writable: true, enumerable: false, configurable: true }, name);
    assert.equal(descriptor.get, undefined);
    assert.equal(descriptor.set, undefined);
  }
});

test('a call with any argument throws the TypeError, returns nothing and starts nothing', async () => {
  // Every call would reach the notification center if it started; none may.
  const result = await run(`
    const outcomes = [];
    for (const name of ['getPermission', 'requestPermission']) {
      for (const args of [[undefined], ['x'], [0], [null], [{}], [() => {}], [1, 2], [undefined, undefined]]) {
        let returned = 'nothing';
        try {
          returned = belvane[name](...args);
        } catch (error) {
          outcomes.push({ name, count: args.length, isTypeError: error instanceof TypeError,
                          code: error.code, message: error.message, returned });
          continue;
        }
        outcomes.push({ name, count: args.length, returned: String(returned) });
      }
    }
    setTimeout(() => done(outcomes), 200);
  `, { BELVANE_SIM_BUNDLE_ID: BUNDLE });
  assert.equal(result.status, 0, result.stderr);
  assert.equal(result.value.length, 16);
  for (const outcome of result.value) {
    assert.deepEqual(outcome, {
      name: outcome.name, count: outcome.count, isTypeError: true,
      code: 'native_belvane_request_rejected', message: 'no arguments allowed', returned: 'nothing',
    });
  }
  assert.deepEqual(result.calls, []);
  assert.equal(result.stderr, '');
});

test('a call without arguments returns a promise and reaches the platform', async () => {
  const result = await run(`
    const promise = belvane.getPermission();
    const isPromise = promise instanceof Promise;
    promise.then((value) => done({ isPromise, value }));
  `, { BELVANE_SIM_BUNDLE_ID: BUNDLE, BELVANE_SIM_STATUS: '2' });
  assert.equal(result.status, 0, result.stderr);
  assert.deepEqual(result.value, { isPromise: true, value: 'granted' });
  assert.deepEqual(result.calls, ['bundle', 'center', 'settings']);
});

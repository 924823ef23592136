'use strict';
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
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

test('the module leaves to the host exactly the Node-API functions it calls, and nothing else', () => {
  // Every other symbol, the Objective-C runtime's, Foundation's and the main queue's among them,
  // must be found in the libraries the module is linked with; a name the link cannot find would
  // otherwise wait for load time (on macOS, -undefined dynamic_lookup allows any). A sanitizer's
  // runtime, preloaded into node, is left to load time too.
  const env = { ...process.env };
  delete env.LD_PRELOAD;
  const report = execFileSync('ldd', ['-r', modulePath], { env, encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
  const undefinedSymbols = [...report.matchAll(/^undefined symbol: (\S+)/gm)].map((match) => match[1])
    .filter((name) => !/^__(asan|ubsan|lsan|sanitizer)_/.test(name));
  assert.deepEqual(undefinedSymbols.sort(), [
    'napi_add_env_cleanup_hook', 'napi_call_threadsafe_function', 'napi_create_promise',
    'napi_create_string_utf8', 'napi_create_threadsafe_function', 'napi_define_properties',
    'napi_get_cb_info', 'napi_release_threadsafe_function', 'napi_remove_env_cleanup_hook',
    'napi_resolve_deferred', 'napi_throw_type_error', 'napi_unref_threadsafe_function',
  ]);
});

'use strict';
// What each answer of the platform resolves to, the event lines, and the platform calls each path
// makes (from the stand-in's log).
const assert = require('node:assert/strict');
const { describe, test } = require('node:test');
const { BUNDLE, run, events } = require('./support');

const READ = ['bundle', 'center', 'settings'];
const REQUEST = ['bundle', 'center', 'request 7', 'settings'];

// One call of `name` ("getPermission" or "requestPermission").
function call(name, sim) {
  return run(`belvane.${name}().then(done);`, sim);
}

function assertClean(result) {
  assert.equal(result.status, 0, result.stderr);
  assert.equal(result.signal, null);
}

describe('the settings\' authorizationStatus', { concurrency: true }, () => {
  const cases = [
    ['0', 'default'], ['1', 'denied'], ['2', 'granted'], ['3', 'granted'], ['4', 'unknown'],
    ['5', 'unknown'], ['-1', 'unknown'], ['9223372036854775807', 'unknown'],
    ['-9223372036854775808', 'unknown'],
  ];
  for (const [status, expected] of cases) {
    test(`status ${status} reads as "${expected}"`, async () => {
      const result = await call('getPermission', { BELVANE_SIM_BUNDLE_ID: BUNDLE, BELVANE_SIM_STATUS: status });
      assertClean(result);
      assert.equal(result.value, expected);
      assert.deepEqual(result.calls, READ);
      assert.equal(result.stderr, '');
    });
  }
});

describe('the main bundle\'s identifier', { concurrency: true }, () => {
  const cases = [
    [undefined, false], ['', false], ['com.kestrivalon', false], ['com.kestrivalonx.host', false],
    ['COM.KESTRIVALON.host', false], [' com.kestrivalon.host', false], ['org.example.host', false],
    ['com.kestrivalon.', true], ['com.kestrivalon.host', true], ['com.kestrivalon.host.helper', true],
  ];
  for (const [identifier, qualifies] of cases) {
    for (const name of ['getPermission', 'requestPermission']) {
      test(`${JSON.stringify(identifier ?? null)}: ${name} ${qualifies ? 'reaches' : 'never reaches'} the center`, async () => {
        const sim = { BELVANE_SIM_STATUS: '2' };
        if (identifier !== undefined) sim.BELVANE_SIM_BUNDLE_ID = identifier;
        const result = await call(name, sim);
        assertClean(result);
        assert.equal(result.stderr, '');
        if (qualifies) {
          assert.equal(result.value, 'granted');
          assert.deepEqual(result.calls, name === 'getPermission' ? READ : REQUEST);
        } else {
          assert.equal(result.value, 'unknown');
          assert.deepEqual(result.calls, ['bundle']);
        }
      });
    }
  }
});

describe('an authorization request that ends without error', { concurrency: true }, () => {
  const cases = [
    // status before, status after, result
    ['0', '1', 'denied'], // declined: resolves with what the settings then say
    ['0', '2', 'granted'], ['0', '3', 'granted'], ['1', '0', 'default'], ['0', '7', 'unknown'],
  ];
  for (const [before, after, expected] of cases) {
    test(`settings ${before} then ${after}: "${expected}", read back from the settings`, async () => {
      const result = await run(`
        (async () => {
          const before = await belvane.getPermission();
          const requested = await belvane.requestPermission();
          const afterwards = await belvane.getPermission();
          done({ before, requested, afterwards });
        })();
      `, { BELVANE_SIM_BUNDLE_ID: BUNDLE, BELVANE_SIM_STATUS: before, BELVANE_SIM_STATUS_AFTER_REQUEST: after });
      assertClean(result);
      assert.deepEqual(result.value, {
        before: { 0: 'default', 1: 'denied' }[before], requested: expected, afterwards: expected,
      });
      assert.deepEqual(result.calls, [...READ, ...REQUEST, ...READ]);
      assert.equal(result.stderr, '');
    });
  }
});

describe('an authorization request that reports an error', { concurrency: true }, () => {
  const cases = [
    // BELVANE_SIM_REQUEST_ERROR, domain label, code, result
    ['UNErrorDomain:1', 'user-notifications', 1, 'denied'],
    ['UNErrorDomain:0', 'user-notifications', 0, 'unknown'],
    ['UNErrorDomain:-1', 'user-notifications', -1, 'unknown'],
    ['NSCocoaErrorDomain:1', 'cocoa', 1, 'unknown'],
    ['NSCocoaErrorDomain:4099', 'cocoa', 4099, 'unknown'],
    ['com.example.errors:1', 'other', 1, 'unknown'],
    ['UNErrorDomainX:1', 'other', 1, 'unknown'],
    ['unerrordomain:1', 'other', 1, 'unknown'],
    ['a:b:1', 'other', 1, 'unknown'],
  ];
  for (const [error, domain, code, expected] of cases) {
    test(`${error}: "${expected}" and one error line`, async () => {
      const result = await call('requestPermission', {
        BELVANE_SIM_BUNDLE_ID: BUNDLE, BELVANE_SIM_STATUS: '2', BELVANE_SIM_REQUEST_ERROR: error,
      });
      assertClean(result);
      assert.equal(result.value, expected);
      assert.equal(result.stderr,
        `{"event":"native-belvane-error","operation":"request","domain":"${domain}","code":${code}}\n`);
      // No settings read after an error.
      assert.deepEqual(result.calls, ['bundle', 'center', 'request 7']);
    });
  }
  test('the code is written as a signed 64-bit decimal', async () => {
    for (const code of ['9223372036854775807', '-9223372036854775808']) {
      const result = await call('requestPermission', {
        BELVANE_SIM_BUNDLE_ID: BUNDLE, BELVANE_SIM_REQUEST_ERROR: `NSCocoaErrorDomain:${code}`,
      });
      assert.equal(result.stderr,
        `{"event":"native-belvane-error","operation":"request","domain":"cocoa","code":${code}}\n`);
    }
  });
  test('a read never asks for authorization, so the error does not apply to it', async () => {
    const result = await call('getPermission', {
      BELVANE_SIM_BUNDLE_ID: BUNDLE, BELVANE_SIM_STATUS: '1', BELVANE_SIM_REQUEST_ERROR: 'UNErrorDomain:1',
    });
    assert.equal(result.value, 'denied');
    assert.equal(result.stderr, '');
    assert.deepEqual(result.calls, READ);
  });
});

describe('an exception raised by a platform call', { concurrency: true }, () => {
  const cases = [
    // BELVANE_SIM_EXCEPTION, function, calls made, event line's operation (null: no exception)
    ['bundle', 'getPermission', ['bundle'], 'read'],
    ['bundle', 'requestPermission', ['bundle'], 'request'],
    ['center', 'getPermission', ['bundle', 'center'], 'read'],
    ['center', 'requestPermission', ['bundle', 'center'], 'request'],
    ['settings', 'getPermission', READ, 'read'],
    ['request', 'requestPermission', ['bundle', 'center', 'request 7'], 'request'],
    // The settings read that follows an authorization answer runs on the center's thread, not in
    // the main-queue task: "settings" does not raise there, "settings-in-handler" does.
    ['settings', 'requestPermission', REQUEST, null],
    ['settings-in-handler', 'requestPermission', REQUEST, 'request'],
    ['settings-in-handler', 'getPermission', READ, null],
    ['request', 'getPermission', READ, null],
  ];
  for (const [raising, name, calls, operation] of cases) {
    test(`${raising}, in ${name}`, async () => {
      const result = await call(name, {
        BELVANE_SIM_BUNDLE_ID: BUNDLE, BELVANE_SIM_STATUS: '2', BELVANE_SIM_EXCEPTION: raising,
      });
      assertClean(result);
      assert.deepEqual(result.calls, calls);
      if (operation === null) {
        assert.equal(result.value, 'granted');
        assert.equal(result.stderr, '');
      } else {
        assert.equal(result.value, 'unknown');
        assert.equal(result.stderr, `{"event":"native-belvane-exception","operation":"${operation}"}\n`);
      }
    });
  }
});

test('two calls back to back resolve independently, each with its own answer', async () => {
  const result = await run(`
    Promise.all([belvane.requestPermission(), belvane.getPermission()]).then(done);
  `, { BELVANE_SIM_BUNDLE_ID: BUNDLE, BELVANE_SIM_STATUS: '0', BELVANE_SIM_REQUEST_ERROR: 'UNErrorDomain:1' });
  assertClean(result);
  assert.deepEqual(result.value, ['denied', 'default']);
  assert.equal(events(result).length, 1);
});

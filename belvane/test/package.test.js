'use strict';
// The npm package as it ships: its types, and its install step building the module.
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { test } = require('node:test');

const packageDir = path.resolve(__dirname, '..');

// Tools run here are not built with the sanitizers the module's tests may preload.
function plainEnv(extra = {}) {
  const env = { ...process.env, ...extra };
  delete env.LD_PRELOAD;
  return env;
}

test('the types: exact results, no parameters (tsc --noEmit --strict)', () => {
  const tsc = path.join(packageDir, 'node_modules', '.bin', 'tsc');
  assert.ok(fs.existsSync(tsc),
    `${tsc} is missing: install the package's development dependencies (scripts/install-deps.sh does)`);
  execFileSync(tsc, ['--noEmit', '--strict', '--target', 'es2020', '--module', 'commonjs', path.join(__dirname, 'types', 'usage.ts')],
    { env: plainEnv(), stdio: 'pipe' });
});

test('npm install of the packed package into a host project builds the module, and require() loads it', { timeout: 600000 }, () => {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'belvane-package-'));
  try {
    const packed = execFileSync('npm', ['pack', '--silent', '--pack-destination', work],
      { cwd: packageDir, env: plainEnv(), encoding: 'utf8' }).trim().split('\n').pop();
    // Installed as a host installs it: a dependency of the host's project, from the packed file.
    // A dependency's development dependencies are never resolved, and the package has no other,
    // so nothing is fetched: this runs offline with an empty npm cache of its own.
    const host = path.join(work, 'host');
    fs.mkdirSync(host);
    fs.writeFileSync(path.join(host, 'package.json'), JSON.stringify({ name: 'host', version: '1.0.0', private: true }));
    // The package ships for macOS; elsewhere npm must be told to install it anyway.
    execFileSync('npm', ['install', '--force', '--offline', '--no-audit', '--no-fund', '--no-save', path.join(work, packed)],
      { cwd: host, env: plainEnv({ npm_config_cache: path.join(work, 'npm-cache') }), stdio: 'pipe' });
    const installed = path.join(host, 'node_modules', 'belvane');
    assert.ok(fs.existsSync(path.join(installed, 'build', 'belvane.node')));
    const answer = execFileSync(process.execPath, ['-e', `
      const belvane = require(${JSON.stringify(installed)});
      const hold = setInterval(() => {}, 1000);
      belvane.getPermission().then((value) => {
        process.stdout.write(JSON.stringify([Object.getOwnPropertyNames(belvane), value]));
        clearInterval(hold);
      });
    `], { env: plainEnv({ BELVANE_SIM_BUNDLE_ID: 'com.kestrivalon.host', BELVANE_SIM_STATUS: '1' }), encoding: 'utf8' });
    assert.deepEqual(JSON.parse(answer), [['getPermission', 'requestPermission'], 'denied']);
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
});

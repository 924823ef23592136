'use strict';
// The package's install step: builds belvane.node with the package's own CMake for the Node.js or
// Electron that installs it, into build/belvane.node. Node-API is ABI-stable, so the module built
// with this Node.js's headers loads in Electron too; only the architecture must match, and the
// package ships for x86_64 (npm_config_arch, which Electron's rebuild tools set, else this
// process's architecture, must be x64). Where something the build needs is missing, configuring
// fails at once and names it.
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

const here = __dirname;
const buildDir = path.join(here, 'build', 'cmake');

function fail(message) {
  console.error(`belvane: ${message}`);
  process.exit(1);
}

function cmake(args, what) {
  try {
    execFileSync('cmake', args, { stdio: 'inherit' });
  } catch (error) {
    if (error.code === 'ENOENT') {
      fail('the install step needs CMake 3.25 or later and a C++ compiler (on macOS: Xcode or its command line tools)');
    }
    fail(`${what} failed (status ${error.status}); the lines above say why`);
  }
}

const configure = ['-S', here, '-B', buildDir, '-DCMAKE_BUILD_TYPE=Release'];
const headers = path.resolve(path.dirname(process.execPath), '..', 'include', 'node');
if (fs.existsSync(path.join(headers, 'node_api.h'))) {
  configure.push(`-DBELVANE_NODE_API_INCLUDE_DIR=${headers}`);
}
if (process.platform === 'darwin') {
  // Also where npm was forced past the package's cpu: a module of the wrong architecture would
  // only fail when it is loaded.
  const arch = process.env.npm_config_arch || process.arch;
  if (arch !== 'x64') {
    fail(`the package is built for x86_64 only, and this install is for ${arch}`);
  }
  configure.push('-DCMAKE_OSX_ARCHITECTURES=x86_64');
}

cmake(configure, 'configuring the build');
cmake(['--build', buildDir, '--config', 'Release', '--target', 'belvane'], 'building the module');

const built = [path.join(buildDir, 'belvane.node'), path.join(buildDir, 'Release', 'belvane.node')]
  .find((file) => fs.existsSync(file));
if (built === undefined) {
  fail(`the build left no belvane.node in ${buildDir}`);
}
fs.copyFileSync(built, path.join(here, 'build', 'belvane.node'));

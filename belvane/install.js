'use strict';
// The package's install step: builds belvane.node with the package's own CMake for the Node.js or
// Electron that installs it, into build/belvane.node. Node-API is ABI-stable, so the module built
// with this Node.js's headers loads in Electron too; only the architecture must match
// (npm_config_arch, which Electron's rebuild tools set, else this process's).
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

const here = __dirname;
const buildDir = path.join(here, 'build', 'cmake');
const appleArchitectures = { x64: 'x86_64', arm64: 'arm64' };

function fail(message) {
  console.error(`belvane: ${message}`);
  process.exit(1);
}

function cmake(args) {
  try {
    execFileSync('cmake', args, { stdio: 'inherit' });
  } catch (error) {
    if (error.code === 'ENOENT') {
      fail('the install step needs CMake 3.25 or later and a C++ compiler (on macOS: Xcode or its command line tools)');
    }
    fail(`cmake ${args[0]} failed (status ${error.status})`);
  }
}

const configure = ['-S', here, '-B', buildDir, '-DCMAKE_BUILD_TYPE=Release'];
const headers = path.resolve(path.dirname(process.execPath), '..', 'include', 'node');
if (fs.existsSync(path.join(headers, 'node_api.h'))) {
  configure.push(`-DBELVANE_NODE_API_INCLUDE_DIR=${headers}`);
}
if (process.platform === 'darwin') {
  const arch = process.env.npm_config_arch || process.arch;
  if (!Object.prototype.hasOwnProperty.call(appleArchitectures, arch)) {
    fail(`no macOS build for the architecture ${arch}`);
  }
  configure.push(`-DCMAKE_OSX_ARCHITECTURES=${appleArchitectures[arch]}`);
}

cmake(configure);
cmake(['--build', buildDir, '--config', 'Release', '--target', 'belvane']);

const built = [path.join(buildDir, 'belvane.node'), path.join(buildDir, 'Release', 'belvane.node')]
  .find((file) => fs.existsSync(file));
if (built === undefined) {
  fail(`the build left no belvane.node in ${buildDir}`);
}
fs.copyFileSync(built, path.join(here, 'build', 'belvane.node'));

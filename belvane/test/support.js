'use strict';
// Runs small scripts against the built module in node processes of their own: the stand-in's
// system state is the process's environment, and each process has its own.
const { execFile } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const modulePath = process.env.BELVANE_MODULE;
if (!modulePath) {
  throw new Error('BELVANE_MODULE must name the built belvane.node (ctest sets it)');
}

// A qualifying bundle identifier.
const BUNDLE = 'com.kestrivalon.host';

// The prologue of a script: a timer that holds the loop until the script is done, since an
// outstanding call does not.
const prologue = `
const hold = setInterval(() => {}, 1000);
const done = (value) => { process.stdout.write(JSON.stringify(value)); clearInterval(hold); };
`;
const load = 'const belvane = require(process.env.BELVANE_MODULE);\n';

let scripts = 0;

// Runs `body` with the given BELVANE_SIM_* variables. In scope: `belvane` (unless `load` is false:
// the script loads the module itself, or has a worker load it) and `done`, which the body must call
// with its value (unless `bare`: no timer holds the loop, and there is no `done`). `leakCheck`
// false: the process ends by process.exit(). Resolves with the exit status, signal, the value
// passed to done (or undefined), standard error, and the stand-in's log of platform calls.
function run(body, sim = {}, { bare = false, load: loads = true, leakCheck = true, timeoutMs = 30000 } = {}) {
  const log = path.join(os.tmpdir(), `belvane-${process.pid}-${++scripts}.log`);
  fs.rmSync(log, { force: true });
  const env = {};
  for (const [name, value] of Object.entries(process.env)) {
    if (!name.startsWith('BELVANE_SIM_')) env[name] = value;
  }
  Object.assign(env, { BELVANE_MODULE: modulePath, BELVANE_SIM_LOG: log }, sim);
  if (!leakCheck) {
    // Under AddressSanitizer: process.exit() does not tear node down, so node's own memory and
    // every outstanding call's records are still held at exit, which the leak check would report
    // as leaks; every other check stays.
    env.ASAN_OPTIONS = [env.ASAN_OPTIONS, 'detect_leaks=0'].filter(Boolean).join(':');
  }
  const script = (loads ? load : '') + (bare ? '' : prologue) + body;
  // BELVANE_TEST_WRAPPER: a command (words separated by spaces, an absolute path first) that each
  // node process is started under; the test command's memcheck stage sets a valgrind command line.
  const wrapper = (process.env.BELVANE_TEST_WRAPPER || '').split(' ').filter(Boolean);
  const command = wrapper.length > 0 ? wrapper[0] : process.execPath;
  const args = [...wrapper.slice(1), ...(wrapper.length > 0 ? [process.execPath] : []), '-e', script];
  const timeout = wrapper.length > 0 ? timeoutMs * 10 : timeoutMs;  // valgrind is slow
  return new Promise((resolve) => {
    execFile(command, args, { env, timeout, killSignal: 'SIGKILL' },
      (error, stdout, stderr) => {
        const calls = fs.existsSync(log) ? fs.readFileSync(log, 'utf8').split('\n').filter(Boolean) : [];
        fs.rmSync(log, { force: true });
        resolve({
          status: error ? error.code ?? null : 0,
          signal: error ? error.signal ?? null : null,
          value: stdout === '' ? undefined : JSON.parse(stdout),
          stderr,
          calls,
        });
      });
  });
}

// The event lines a run wrote, parsed.
function events(result) {
  return result.stderr.split('\n').filter(Boolean).map((line) => JSON.parse(line));
}

module.exports = { BUNDLE, modulePath, run, events };

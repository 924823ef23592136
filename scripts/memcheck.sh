#!/usr/bin/env bash
# valgrind's memcheck once over the end-to-end tests (the program runs under it: every read of
# uninitialised memory, every bad access and every leak fails the test through the exit status and
# standard error) and over the plug-in's tests (node runs under it, with the module loaded), from
# an existing build (default build/dev, which the test command has just made).
#   The end-to-end tests run whole, in eight shards at once.
#   The plug-in's tests start a node process for each case, and node takes some ten seconds of CPU
#   under memcheck; so one case of each kind runs here (every export, every answer and error path,
#   an exception, a worker going away, the exit with a call outstanding, many calls in flight), the
#   rest of their tables under AddressSanitizer and LeakSanitizer in the asan stage.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/dev}
valgrind=$(command -v valgrind) || { echo "memcheck: valgrind is not installed" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

e2e="$build/kiv-computer-use/tests/kiv_e2e_tests"
[ -x "$e2e" ] || { echo "memcheck: $e2e is missing" >&2; exit 1; }
memcheck="$valgrind --quiet --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite,indirect"

pids=()
shards=8
for ((i = 0; i < shards; ++i)); do
  GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$i KIV_TEST_PROGRAM_WRAPPER="$memcheck" \
    "$e2e" --gtest_brief=1 >"$work/e2e.$i.log" 2>&1 &
  pids+=($!)
done

module="$build/belvane/belvane.node"
plugin_tests=()
if [ -f "$module" ]; then
  # valgrind cannot read clang's newest debugging information; a copy without it, under the same
  # file name (the tests look for it among the process's mappings), serves.
  mkdir -p "$work/module"
  objcopy --strip-debug "$module" "$work/module/belvane.node"
  plugin="$memcheck --leak-check=no --suppressions=$PWD/belvane/test/valgrind.supp"
  run_plugin() {  # file, name pattern
    BELVANE_MODULE="$work/module/belvane.node" BELVANE_TEST_WRAPPER="$plugin" \
      node --test --test-name-pattern="$2" "belvane/test/$1.test.js" >"$work/plugin.$1.log" 2>&1
  }
  run_plugin exports '.' & pids+=($!); plugin_tests+=(exports)
  run_plugin results '^(status 2 reads|no status set|"com.kestrivalon.host": getPermission reaches|"org.example.host": requestPermission|settings 0 then 2|UNErrorDomain:1:|NSCocoaErrorDomain:4099|bundle, in getPermission|request, in requestPermission|settings-in-handler, in requestPermission|two calls back to back)' &
  pids+=($!); plugin_tests+=(results)
  run_plugin concurrency '^many calls in flight' & pids+=($!); plugin_tests+=(concurrency)
  run_plugin teardown '^(terminated, in requestPermission|ending by itself, in getPermission|center answering after 5 ms, process.exit|the call stays pending)' &
  pids+=($!); plugin_tests+=(teardown)
else
  echo "memcheck: $module is not built; the plug-in's tests are left out"
fi

failed=0
for i in "${!pids[@]}"; do
  if ! wait "${pids[$i]}"; then failed=1; fi
done
for ((i = 0; i < shards; ++i)); do
  if grep -q 'FAILED' "$work/e2e.$i.log"; then
    echo "memcheck: end-to-end shard $i failed:" >&2
    cat "$work/e2e.$i.log" >&2
    failed=1
  fi
done
e2e_tests=$(cat "$work"/e2e.*.log | sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\?\./\1/p' | awk '{ n += $1 } END { print n + 0 }')
echo "memcheck: ${e2e_tests:-0} end-to-end tests, the program under memcheck"
for name in "${plugin_tests[@]}"; do
  log="$work/plugin.$name.log"
  passed=$(sed -n 's/^# pass //p' "$log")
  failures=$(sed -n 's/^# fail //p' "$log")
  echo "memcheck: belvane $name: ${passed:-0} passed, ${failures:-?} failed, node under memcheck"
  if [ "${failures:-1}" != 0 ] || [ "${passed:-0}" = 0 ]; then
    cat "$log" >&2
    failed=1
  fi
done
[ $failed -eq 0 ] || { echo "memcheck: FAILED" >&2; exit 1; }

#!/usr/bin/env bash
# The test command: installs what is missing, then lints, builds and runs every test:
#   1. lint (library features missing on macOS 10.12, and the project's own wording)
#   2. dev preset (the system's compiler): unit and end-to-end tests; then clang-tidy on the
#      product sources with the dev build's compile commands (scripts/tidy.sh)
#   3. the same tests with the other compiler, so that GCC and clang both stay clean, and reading
#      one attribute at a time (KIV_BATCHED_READS=OFF), so that the way back stays tested: the clang
#      preset after a GCC dev build, the gcc preset after a clang one (where a real GCC exists)
#   4. asan preset: the same tests under AddressSanitizer and UndefinedBehaviorSanitizer
#   4b. memcheck: the end-to-end tests and the plug-in's tests once under valgrind (Linux)
#   5. fuzz preset: every libFuzzer target for a bounded time (FUZZ_SECONDS, default 60)
#   6. product preset: the program alone, installed into a prefix and spoken to; on Linux also:
#      no shared double-conversion (ldd), the AT-SPI build with no shared libdbus, Xlib,
#      libsystemd or C++ runtime (ldd) on a live zenity window, and the Mac configure check
#   7. the macOS scripts (scripts/macos/) and the build's read-back of a Mac binary, over stand-ins
#      for lipo, otool, open and the program
#   8. the workflow files, checked by the workflow validator
# Set KIV_SKIP_FUZZ=1, KIV_SKIP_ASAN=1 or KIV_SKIP_MEMCHECK=1 to leave a stage out while working.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(getconf _NPROCESSORS_ONLN 2>/dev/null || echo 2)
# The machine is shared: at most 8 parallel jobs.
[ "$jobs" -le 8 ] || jobs=8
fuzz_seconds=${FUZZ_SECONDS:-60}

step() { printf '\n== %s\n' "$*"; }
# Stages left out on request, named again at the end.
skipped=()

step "dependencies"
bash scripts/install-deps.sh

step "lint"
bash scripts/lint.sh

step "dev: build and test"
cmake --preset dev -DKIV_HOST_CLIENT=ON -DKIV_BUILD_BELVANE=ON >/dev/null
cmake --build --preset dev -j "$jobs"
ctest --preset dev -j "$jobs"

step "clang-tidy: the product sources"
bash scripts/tidy.sh build/dev

# The dev build's compiler decides which other one to test with.
dev_compiler=$(sed -n 's/^set(CMAKE_CXX_COMPILER_ID "\(.*\)")$/\1/p' build/dev/CMakeFiles/*/CMakeCXXCompiler.cmake | head -n 1)
if [ "$dev_compiler" = GNU ]; then
  other=clang
elif g++ --version 2>/dev/null | grep -q 'Free Software Foundation'; then
  other=gcc
else
  other=""
  step "GCC: skipped, none here (on macOS g++ is Apple's clang); the Linux run builds with both"
fi
if [ -n "$other" ]; then
  # With one request per attribute (KIV_BATCHED_READS=OFF), the way back from batched reads, so
  # that it stays built and tested end to end; the dev and asan stages test the batched default.
  step "$other: build and test, reading one attribute at a time"
  cmake --preset "$other" -DKIV_HOST_CLIENT=ON -DKIV_BUILD_BELVANE=ON -DKIV_BATCHED_READS=OFF >/dev/null
  cmake --build --preset "$other" -j "$jobs"
  ctest --preset "$other" -j "$jobs"
fi

if [ "${KIV_SKIP_ASAN:-0}" = 1 ]; then
  step "asan: skipped (KIV_SKIP_ASAN=1)"
  skipped+=(asan)
else
  step "asan: build and test"
  cmake --preset asan -DKIV_BUILD_BELVANE=ON >/dev/null
  cmake --build --preset asan -j "$jobs"
  ctest --preset asan -j "$jobs"
fi

# valgrind's memcheck: reads of uninitialised memory, which the sanitizers above do not see.
if [ "${KIV_SKIP_MEMCHECK:-0}" = 1 ]; then
  step "memcheck: skipped (KIV_SKIP_MEMCHECK=1)"
  skipped+=(memcheck)
elif [ "$(uname -s)" != "Darwin" ]; then
  step "memcheck: the end-to-end tests and the plug-in's tests under valgrind"
  bash scripts/memcheck.sh build/dev
fi

if [ "${KIV_SKIP_FUZZ:-0}" = 1 ]; then
  step "fuzz: skipped (KIV_SKIP_FUZZ=1)"
  skipped+=(fuzz)
elif [ "$(uname -s)" = "Darwin" ]; then
  step "fuzz: skipped on macOS (Apple's clang ships no libFuzzer); it runs on Linux"
else
  step "fuzz: build and run each target for ${fuzz_seconds}s"
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz -j "$jobs"
  fuzzers=()
  while IFS= read -r fuzzer; do fuzzers+=("$fuzzer"); done \
    < <(find build/fuzz/fuzz -maxdepth 1 -type f -perm -u+x -name '*_fuzzer' | sort)
  if [ ${#fuzzers[@]} -eq 0 ]; then
    echo "fuzz: no fuzz targets were built" >&2
    exit 1
  fi
  pids=()
  for fuzzer in "${fuzzers[@]}"; do
    name=$(basename "$fuzzer")
    corpus="build/fuzz/corpus/$name"
    mkdir -p "$corpus"
    seeds=""
    [ -d "fuzz/seeds/$name" ] && seeds="fuzz/seeds/$name"
    # shellcheck disable=SC2086 # no seed folder: no argument
    "$fuzzer" -max_total_time="$fuzz_seconds" -max_len=20000 -print_final_stats=1 \
      -artifact_prefix="build/fuzz/$name-" "$corpus" $seeds >"build/fuzz/$name.log" 2>&1 &
    pids+=($!)
  done
  failed=0
  for i in "${!fuzzers[@]}"; do
    name=$(basename "${fuzzers[$i]}")
    if wait "${pids[$i]}"; then
      runs=$(grep -E '^stat::number_of_executed_units' "build/fuzz/$name.log" | awk '{print $2}')
      echo "fuzz: $name: no finding in ${runs:-?} executions"
    else
      echo "fuzz: $name FOUND A FAULT; its log follows" >&2
      tail -n 60 "build/fuzz/$name.log" >&2
      failed=1
    fi
  done
  [ $failed -eq 0 ] || exit 1
fi

step "product: build, install, speak to the installed program"
cmake --preset product >/dev/null
cmake --build --preset product -j "$jobs"
prefix=build/product-install
rm -rf "$prefix"
cmake --install build/product --prefix "$prefix" >/dev/null
bash scripts/check-installed.sh "$prefix"

if [ "$(uname -s)" != "Darwin" ]; then
  step "product: no shared double-conversion"
  program=build/product/kiv-computer-use/src/main/kiv-computer-use
  if ldd "$program" | grep -i 'double-conversion'; then
    echo "product: $program loads double-conversion as a shared library" >&2
    exit 1
  fi
  echo "ldd: no double-conversion among $(ldd "$program" | wc -l) entries"

  # The AT-SPI build as it ships: libdbus, Xlib and the C++ runtime linked in, no libsystemd
  # (KIV_ATSPI_STATIC_PLATFORM); and that program reads and drives a live zenity window and reads
  # the X server's idle time, through the dev build's live tests of those.
  step "product: the AT-SPI build, statically linked, on a live window"
  atspi=$PWD/build/product/kiv-computer-use/src/main/kiv-computer-use-atspi
  [ -x "$atspi" ] || { echo "product: $atspi was not built" >&2; exit 1; }
  if ldd "$atspi" | grep -E 'libdbus|libX11|libxcb|libsystemd|libstdc\+\+'; then
    echo "product: $atspi loads the libraries above as shared libraries" >&2
    exit 1
  fi
  echo "ldd: no libdbus, libX11, libxcb, libsystemd or libstdc++ among $(ldd "$atspi" | wc -l) entries"
  live_log=build/product/live-zenity.log
  live_tests=LiveDesktopTest.ZenityPrintsExactlyTheTextSetInItsEntry:LiveDesktopTest.HumanInputIsTheLiveXServersLastInput
  if ! KIV_ATSPI_PROGRAM=$atspi build/dev/atspi_bridge/tests/atspi_live_tests \
    --gtest_filter="$live_tests" >"$live_log" 2>&1 ||
    ! grep -q '^\[  PASSED  \] 2 tests' "$live_log" || grep -q '^\[  SKIPPED \]' "$live_log"; then
    cat "$live_log" >&2
    echo "product: $atspi did not read and drive zenity's window, or did not read the X server's idle time" >&2
    exit 1
  fi
  echo "live: $(basename "$atspi") read zenity's window, set its entry, pressed OK and read the X server's idle time, in $(sed -n 's/^\[==========\] .*(\([0-9]* ms\) total)$/\1/p' "$live_log")"

  step "Mac configure check (generates, compiles nothing)"
  bash scripts/check-darwin-config.sh
fi

step "the macOS scripts and the build's read-back, over stand-ins for the Mac's tools"
bash scripts/macos/test/run.sh

step "workflow files"
for workflow in .github/workflows/*.yml; do
  scripts/workflow-check/node_modules/.bin/action-validator "$workflow"
  echo "valid: $workflow"
done

if [ ${#skipped[@]} -gt 0 ]; then
  names=$(printf '%s, ' "${skipped[@]}")
  step "all tests passed, but not the whole command: ${names%, } skipped on request"
else
  step "all tests passed"
fi

#!/usr/bin/env bash
# The macOS scripts and the build's read-back of a Mac binary, tested on any machine over stand-ins
# (fakes/): lipo and otool reading a fake binary (a folder describing each architecture's load
# commands and libraries), and for the smoke test and the read-path comparison open, pgrep,
# swiftc, cmake, clang, the window lister and the program itself. Each case states the exit status
# and a line it wants to see (and one it must not).
set -euo pipefail
cd "$(dirname "$0")/../../.."
fakes=$PWD/scripts/macos/test/fakes
work=$(mktemp -d "${TMPDIR:-/tmp}/kiv-macos-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0 cases=0

# check NAME STATUS WANTED UNWANTED COMMAND...: WANTED and UNWANTED are extended regular
# expressions over standard output and error together; each line of WANTED must match a line, no
# line may match UNWANTED ("" for none).
check() {
  local name=$1 want_status=$2 wanted=$3 unwanted=$4 status=0 missing="" pattern
  shift 4
  cases=$((cases + 1))
  "$@" >"$work/out" 2>&1 || status=$?
  while IFS= read -r pattern; do
    grep -q -E -e "$pattern" "$work/out" || missing=1
  done <<<"$wanted"
  if [ "$status" -ne "$want_status" ] || [ -n "$missing" ] ||
    { [ -n "$unwanted" ] && grep -q -E -e "$unwanted" "$work/out"; }; then
    echo "FAIL: $name: status $status (wanted $want_status), wanted /$wanted/${unwanted:+, not /$unwanted/}; output:"
    sed 's/^/    /' "$work/out"
    failures=$((failures + 1))
  else
    echo "ok: $name"
  fi
}

# binary NAME ARCH=KIND:MINIMUM...: a fake binary; KIND is vmin (LC_VERSION_MIN_MACOSX, what the
# linker writes below 10.14) or build (LC_BUILD_VERSION). Each architecture loads libc++, libSystem
# and ApplicationServices; extra_library adds one.
binary() {
  local dir=$work/$1 slice arch archs=""
  shift
  mkdir -p "$dir"
  for slice in "$@"; do
    arch=${slice%%=*}
    archs="$archs $arch"
    echo "${slice#*=}" | tr ':' ' ' >"$dir/$arch.min"
    printf '%s\n' /System/Library/Frameworks/ApplicationServices.framework/Versions/A/ApplicationServices \
      /usr/lib/libc++.1.dylib /usr/lib/libSystem.B.dylib >"$dir/$arch.libs"
  done
  echo "${archs# }" >"$dir/archs"
}
extra_library() { echo "$3" >>"$work/$1/$2.libs"; }

binary universal x86_64=vmin:10.12 arm64=build:11.0
binary universal-12 x86_64=build:12.0 arm64=build:12.0
binary thin x86_64=vmin:10.12
binary raised x86_64=vmin:10.13 arm64=build:11.0
binary brewed x86_64=vmin:10.12 arm64=build:11.0
extra_library brewed arm64 /opt/homebrew/opt/double-conversion/lib/libdouble-conversion.3.dylib

echo "-- check-binary.sh"
check_binary() { PATH="$fakes:$PATH" bash scripts/macos/check-binary.sh "$@"; }
check "universal build, each slice at its own minimum" 0 \
  'ok \(x86_64 macOS 10\.12, arm64 macOS 11\.0; system libraries only\)' '' \
  check_binary "$work/universal" x86_64=10.12 arm64=11.0
check "the same, architectures given in the other order" 0 'ok' '' \
  check_binary "$work/universal" arm64=11.0 x86_64=10.12
check "a single product minimum for both slices fails on arm64" 1 \
  "arm64: minimum macOS '11\.0', expected 10\.12" 'x86_64: minimum macOS .*expected' \
  check_binary "$work/universal" x86_64=10.12 arm64=10.12
check "a raised x86_64 minimum" 1 "x86_64: minimum macOS '10\.13', expected 10\.12" '' \
  check_binary "$work/raised" x86_64=10.12 arm64=11.0
check "a thin file where two architectures are wanted" 1 \
  "architectures 'x86_64', expected 'arm64 x86_64'" '' \
  check_binary "$work/thin" x86_64=10.12 arm64=11.0
check "a universal file where one architecture is wanted" 1 \
  "architectures 'x86_64 arm64', expected 'x86_64'" '' \
  check_binary "$work/universal" x86_64=10.12
check "a library outside macOS in the arm64 slice only" 1 \
  'arm64: loads /opt/homebrew/opt/double-conversion/lib/libdouble-conversion\.3\.dylib, which is not part of macOS' '' \
  check_binary "$work/brewed" x86_64=10.12 arm64=11.0
check "a missing file" 1 'no such file' '' check_binary "$work/none" x86_64=10.12
for args in "" "x86_64" "x86_64=" "=10.12" "x86_64=10.x" "x86_64=10..12" "x86_64=10.12 x86_64=10.13"; do
  # shellcheck disable=SC2086 # the words of each case are its arguments
  check "usage: '$args'" 2 'usage: check-binary.sh|given twice' '' check_binary "$work/universal" $args
done

echo "-- KivReportTarget.cmake (the build's read-back)"
report() {  # binary, deployment target asked for, architectures asked for
  rm -f "$work/report.txt"
  PATH="$fakes:$PATH" cmake -DFILE="$work/$1" -DASKED="$2" -DASKED_ARCHS="$3" \
    -DREPORT="$work/report.txt" -P cmake/KivReportTarget.cmake && cat "$work/report.txt"
}
check "universal for 10.12: arm64 at 11.0 is what clang gives, no warning" 0 \
  'minimum macOS x86_64 10\.12, arm64 11\.0 \(asked for 10\.12\), architectures x86_64 arm64$' 'Warning' \
  report universal 10.12 x86_64,arm64
check "universal for 12.0: both at 12.0, no warning" 0 'x86_64 12\.0, arm64 12\.0 \(asked for 12\.0\)' 'Warning' \
  report universal-12 12.0 x86_64,arm64
check "thin for 10.12" 0 'minimum macOS x86_64 10\.12 \(asked for 10\.12\), architectures x86_64$' 'Warning' \
  report thin 10.12 x86_64
check "a raised x86_64 minimum is a warning" 0 'x86_64 is built for macOS 10\.13, not 10\.12 as asked' 'arm64 is built' \
  report raised 10.12 x86_64,arm64
check "arm64 at 11.0 where 12.0 was asked is a warning" 0 'arm64 is built for macOS 11\.0, not 12\.0 as asked' '' \
  report universal 12.0 x86_64,arm64
check "an architecture missing is a warning" 0 'architectures in the binary \(x86_64\) are not those asked for' '' \
  report thin 10.12 x86_64,arm64

echo "-- smoke.sh"
# smoke_case NAME STATUS WANTED UNWANTED AFTER [VARIABLE=VALUE...]: AFTER is what becomes of the
# application: "ended" (it was started by the script), "running" (it was running before) or "none"
# (the test fails before starting it).
smoke_case() {
  local name=$1 status=$2 wanted=$3 unwanted=$4 after=$5 pid
  shift 5
  rm -rf "$work/state"
  mkdir "$work/state"
  if [ "$after" = running ]; then
    sleep 300 >/dev/null 2>&1 &
    echo $! >"$work/state/running.pid"
  fi
  check "$name" "$status" "$wanted" "$unwanted" \
    env PATH="$fakes:$PATH" FAKE_STATE="$work/state" KIV_SMOKE_TREE_SECONDS=3 ${1+"$@"} \
    bash scripts/macos/smoke.sh "$fakes/kiv-computer-use" Calculator
  pid=$(cat "$work/state/app.pid" 2>/dev/null || true)
  if [ "$after" = none ]; then
    [ -z "$pid" ] || { kill "$pid"; echo "FAIL: $name: the application was started"; failures=$((failures + 1)); }
  elif [ -z "$pid" ]; then
    echo "FAIL: $name: the application was never started"
    failures=$((failures + 1))
  elif kill -0 "$pid" 2>/dev/null; then
    kill "$pid"
    [ "$after" = running ] || { echo "FAIL: $name: the application it started is still running"; failures=$((failures + 1)); }
  elif [ "$after" = running ]; then
    echo "FAIL: $name: the application that was running before was ended"
    failures=$((failures + 1))
  fi
}
smoke_case "the tree is ready at the third try" 0 'snapshot answered at try 3 with 2 elements' '' ended \
  FAKE_NOT_FOUND=2
smoke_case "the tree is never ready: bounded, and the application is still ended" 1 \
  'snapshot: computer_window_not_found at each of [2-5] tries in 3 s' '' ended FAKE_NOT_FOUND=1000
smoke_case "no accessibility permission; no trustworthy idle time" 0 \
  '"last_input_ms":null
answered computer_permission_required' '' ended FAKE_IDLE=null \
  FAKE_SNAPSHOT='{"code":"computer_permission_required","ok":false,"request":"s1"}'
smoke_case "an application already running is left running" 0 'running before; it is left running' 'ended Calculator' \
  running
smoke_case "another error code fails the test" 1 'snapshot \(try 1\): \{"code":"computer_observation_stale"' '' ended \
  FAKE_SNAPSHOT='{"code":"computer_observation_stale","ok":false,"request":"s1"}'
smoke_case "a human_input answer that is not a number fails the test" 1 'human_input: .*"last_input_ms":"soon"' '' \
  none FAKE_IDLE='"soon"'
check "KIV_SMOKE_TREE_SECONDS must be a number" 2 'whole number of seconds' '' \
  env KIV_SMOKE_TREE_SECONDS=3s bash scripts/macos/smoke.sh "$fakes/kiv-computer-use"

echo "-- compare-read-paths.sh"
# paths_case NAME STATUS WANTED UNWANTED [VARIABLE=VALUE...]: both builds and Calculator, over fakes.
paths_case() {
  local name=$1 status=$2 wanted=$3 unwanted=$4 pid
  shift 4
  rm -rf "$work/state" "$work/builds"
  mkdir "$work/state"
  check "$name" "$status" "$wanted" "$unwanted" \
    env PATH="$fakes:$PATH" FAKE_STATE="$work/state" KIV_READ_PATHS_BUILD="$work/builds" ${1+"$@"} \
    bash scripts/macos/compare-read-paths.sh Calculator
  pid=$(cat "$work/state/app.pid" 2>/dev/null || true)
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    kill "$pid"
    echo "FAIL: $name: the application it started is still running"
    failures=$((failures + 1))
  fi
}
paths_case "the same answers from both read paths" 0 '\| Calculator \| batched \| 10 \| 1\.5 \| 10 \| 0\.0 \| 1 \|
Calculator: the same answers' 'differ'
paths_case "no accessibility permission: said, and nothing compared" 0 \
  '\| Calculator \| single \| 10 \| 1\.5 \| 10 \| 0\.0 \| 0 \|
no accessibility permission here\): nothing compared' 'the same answers' \
  FAKE_SNAPSHOT='{"code":"computer_permission_required","ok":false,"request":"s1"}'
paths_case "differing answers fail, with the difference" 1 'Calculator: the batched answer differs
"name":"Ok"
the read paths gave different answers' '' FAKE_BATCHED_DIFFERS=1

echo
if [ $failures -ne 0 ]; then
  echo "macOS script tests: $failures of $cases cases failed" >&2
  exit 1
fi
echo "macOS script tests: all $cases cases passed"

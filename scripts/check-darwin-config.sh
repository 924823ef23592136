#!/usr/bin/env bash
# The Mac configure check, for a host that is not a Mac: configures the product preset for Darwin
# with CMake's own Darwin platform files (scripts/darwin-check/) and asserts what reaches the command
# lines: the deployment target and the architectures on every compile line, and only system
# frameworks and static libraries on the link lines (scripts/darwin-check/check.cmake holds the
# table). It generates build files and compiles nothing. Cases: the defaults, KIV_UNIVERSAL on and
# off again in the same build folder, and a deployment target the user gives.
set -euo pipefail
cd "$(dirname "$0")/.."

here="$PWD/scripts/darwin-check"
dir=build/darwin-check
rm -rf "$dir" "$dir-deps"
# Stand-ins for double-conversion's static library and headers: only their paths are used.
# The SDK is an empty folder.
mkdir -p "$dir-deps/lib" "$dir-deps/include/double-conversion" "$dir-deps/MacOSX.sdk"
: >"$dir-deps/lib/libdouble-conversion.a"
: >"$dir-deps/include/double-conversion/double-conversion.h"

configure() {
  # The product preset leaves the plug-in out; its Mac build is checked here too.
  if ! PATH="$here:$PATH" cmake --preset product -B "$dir" --toolchain "$here/toolchain.cmake" \
      -DKIV_BUILD_BELVANE=ON \
      -DKIV_DOUBLE_CONVERSION_LIBRARY="$PWD/$dir-deps/lib/libdouble-conversion.a" \
      -DKIV_DOUBLE_CONVERSION_INCLUDE_DIR="$PWD/$dir-deps/include" \
      -DCMAKE_OSX_SYSROOT="$PWD/$dir-deps/MacOSX.sdk" "$@" >"$dir.log" 2>&1; then
    cat "$dir.log" >&2
    echo "darwin-check: configuring for Darwin failed" >&2
    exit 1
  fi
}
check() {  # deployment target, architectures (comma-separated)
  cmake -DBUILD_DIR="$PWD/$dir" -DSOURCE_DIR="$PWD" -DTARGET="$1" -DARCHS="$2" -P "$here/check.cmake"
}

configure
check 10.12 x86_64
configure -DKIV_UNIVERSAL=ON
check 10.12 x86_64,arm64
configure -DKIV_UNIVERSAL=OFF
check 10.12 x86_64

rm -rf "$dir"
configure -DCMAKE_OSX_DEPLOYMENT_TARGET=11.0 -DCMAKE_OSX_ARCHITECTURES=arm64
check 11.0 arm64
rm -rf "$dir"
MACOSX_DEPLOYMENT_TARGET=10.15 configure
check 10.15 x86_64

#!/usr/bin/env bash
# Installs what building and testing need, where it is missing.
#   Debian-like Linux: apt-get (as root; otherwise says what to install).
#   macOS: Homebrew.
set -euo pipefail
cd "$(dirname "$0")/.."

need_debian=()
have() { command -v "$1" >/dev/null 2>&1; }
header() { [ -e "/usr/include/$1" ] || [ -e "/usr/local/include/$1" ]; }

if [ "$(uname -s)" = "Darwin" ]; then
  if ! have brew; then
    echo "install-deps: Homebrew is not installed; install it (https://brew.sh) or install cmake, ninja, googletest, google-benchmark, double-conversion and nlohmann-json by hand" >&2
    exit 1
  fi
  for formula in cmake ninja googletest google-benchmark double-conversion nlohmann-json; do
    if ! brew list --formula "$formula" >/dev/null 2>&1; then
      echo "install-deps: brew install $formula"
      brew install "$formula"
    fi
  done
  exit 0
fi

have cmake || need_debian+=(cmake)
have ninja || need_debian+=(ninja-build)
have clang++ || need_debian+=(clang)
have git || need_debian+=(git)
[ -e /usr/lib/x86_64-linux-gnu/libstdc++.so.6 ] || need_debian+=(libstdc++-12-dev)
ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 || need_debian+=(libclang-rt-dev)
header gtest/gtest.h || need_debian+=(libgtest-dev libgmock-dev)
header benchmark/benchmark.h || need_debian+=(libbenchmark-dev)
header double-conversion/double-conversion.h || need_debian+=(libdouble-conversion-dev)
header nlohmann/json.hpp || need_debian+=(nlohmann-json3-dev)
# belvane over its stand-in: GNUstep's Foundation with GCC's Objective-C runtime, the Blocks
# runtime, Node.js with its Node-API headers, and npm for the package's type check.
header GNUstep/Foundation/Foundation.h || need_debian+=(libgnustep-base-dev)
ls /usr/lib/gcc/*/*/include/objc/objc.h >/dev/null 2>&1 || need_debian+=(gobjc)
header Block.h || need_debian+=(libblocksruntime-dev)
have node || need_debian+=(nodejs)
header node/node_api.h || need_debian+=(libnode-dev)
have npm || need_debian+=(npm)

# belvane's TypeScript, from the package's lock file (the package ships for macOS only, so npm is
# told to install here anyway; its install step is not run).
belvane_typescript() {
  if [ ! -x belvane/node_modules/.bin/tsc ]; then
    echo "install-deps: npm ci in belvane (TypeScript for its type check)"
    npm ci --prefix belvane --force --ignore-scripts --no-audit --no-fund --silent
  fi
}

if [ ${#need_debian[@]} -eq 0 ]; then
  belvane_typescript
  exit 0
fi
if ! have apt-get; then
  echo "install-deps: missing ${need_debian[*]}, and this is not a Debian-like system; install them by hand" >&2
  exit 1
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: missing packages; run as root, or: sudo apt-get install ${need_debian[*]}" >&2
  exit 1
fi
echo "install-deps: apt-get install ${need_debian[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${need_debian[@]}"
belvane_typescript

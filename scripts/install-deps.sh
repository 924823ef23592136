#!/usr/bin/env bash
# Installs what building and testing need, where it is missing.
#   Debian-like Linux: apt-get (as root; otherwise says what to install).
#   macOS: Homebrew.
set -euo pipefail

need_debian=()
have() { command -v "$1" >/dev/null 2>&1; }
header() { [ -e "/usr/include/$1" ] || [ -e "/usr/local/include/$1" ]; }
root=$(cd "$(dirname "$0")/.." && pwd)

# The host client: its pinned devDependencies (TypeScript, Node's types) from its lock file, again
# whenever the lock changes; no install scripts run (the build compiles the client).
install_host_client() {
  local dir="$root/host-client"
  [ -f "$dir/package-lock.json" ] || return 0
  if ! node -e 'process.exit(Number(process.versions.node.split(".")[0]) < 20 ? 1 : 0)'; then
    echo "install-deps: the host client needs Node.js 20 or later; found $(node --version)" >&2
    exit 1
  fi
  if ! cmp -s "$dir/package-lock.json" "$dir/node_modules/.kiv-installed-lock"; then
    echo "install-deps: npm ci in host-client"
    (cd "$dir" && npm ci --no-audit --no-fund --ignore-scripts)
    cp "$dir/package-lock.json" "$dir/node_modules/.kiv-installed-lock"
  fi
}

if [ "$(uname -s)" = "Darwin" ]; then
  if ! have brew; then
    echo "install-deps: Homebrew is not installed; install it (https://brew.sh) or install cmake, ninja, googletest, google-benchmark, double-conversion and nlohmann-json by hand" >&2
    exit 1
  fi
  for formula in cmake ninja googletest google-benchmark double-conversion nlohmann-json node; do
    if ! brew list --formula "$formula" >/dev/null 2>&1; then
      echo "install-deps: brew install $formula"
      brew install "$formula"
    fi
  done
  install_host_client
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
# The host client: Node.js and npm; headless Chromium and a font for its picture test.
have node || need_debian+=(nodejs)
have npm || need_debian+=(npm)
have chromium || need_debian+=(chromium)
fc-list 2>/dev/null | grep -q . || need_debian+=(fonts-dejavu-core)

if [ ${#need_debian[@]} -eq 0 ]; then
  install_host_client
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
install_host_client

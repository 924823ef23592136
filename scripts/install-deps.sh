#!/usr/bin/env bash
# Installs what building and testing need, where it is missing.
#   Debian-like Linux: apt-get (as root; otherwise says what to install).
#   macOS: Homebrew.
#   The workflow validator: npm, into scripts/workflow-check/node_modules, from its lock file.
# The level of what to install, smallest first:
#   --product   the product preset: a C++ compiler, CMake, Ninja, double-conversion (and on Linux
#               nlohmann-json, since there the program is built over the stand-in)
#   --dev       the dev preset, as the run command uses it: the above and GoogleTest
#   --desktop   the above, and what scripts/desktop.sh needs on Linux: Xvfb, D-Bus, the
#               accessibility bus, zenity, and xprop (to see whether a display answers)
#   (nothing)   everything the test command needs: also clang with libFuzzer, clang-tidy (on Debian;
#               on macOS the stage runs only where Homebrew's llvm is there), Google Benchmark,
#               Node.js with npm, headless Chromium and a font (the host client's picture test),
#               the host client's pinned TypeScript and the workflow validator; for belvane,
#               GNUstep Base, GCC's Objective-C runtime, the Blocks runtime, and its TypeScript;
#               valgrind (the memcheck stage), the AT-SPI tests' X server, buses and applications
#               (zenity, gtk3-demo, Mousepad, gnome-calculator, Qt 5's examples, the locale
#               sources), and for the benchmarks RapidJSON, simdjson and hyperfine
set -euo pipefail
cd "$(dirname "$0")/.."

case "${1:-}" in
  --product) level=1 ;;
  --dev) level=2 ;;
  --desktop) level=3 ;;
  "") level=4 ;;
  *) echo "install-deps: unknown option $1 (--product, --dev, --desktop, or nothing for everything)" >&2; exit 2 ;;
esac

need_debian=()
have() { command -v "$1" >/dev/null 2>&1; }
header() { [ -e "/usr/include/$1" ] || [ -e "/usr/local/include/$1" ]; }

# belvane's TypeScript, for its type check, from the package's lock file. The package ships for
# macOS only, so npm is told to install it here anyway (--force); its install step is not run.
install_belvane_typescript() {
  local dir=belvane
  if ! cmp -s "$dir/package-lock.json" "$dir/node_modules/.kiv-installed-lock"; then
    echo "install-deps: npm ci in belvane (TypeScript for its type check)"
    (cd "$dir" && npm ci --force --no-audit --no-fund --ignore-scripts --silent)
    cp "$dir/package-lock.json" "$dir/node_modules/.kiv-installed-lock"
  fi
}

# The host client: its pinned devDependencies (TypeScript, Node's types, prettier for its layout
# check) from its lock file, again whenever the lock changes; no install scripts run (the build
# compiles the client).
install_host_client() {
  local dir=host-client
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
  formulae=(cmake ninja double-conversion)
  [ $level -lt 2 ] || formulae+=(googletest nlohmann-json)
  [ $level -lt 4 ] || formulae+=(google-benchmark)
  [ $level -lt 4 ] || have npm || formulae+=(node)
  if ! have brew; then
    echo "install-deps: Homebrew is not installed; install it (https://brew.sh) or install ${formulae[*]} by hand" >&2
    exit 1
  fi
  for formula in "${formulae[@]}"; do
    if ! brew list --formula "$formula" >/dev/null 2>&1; then
      echo "install-deps: brew install $formula"
      brew install "$formula"
    fi
  done
else
  have cmake || need_debian+=(cmake)
  have ninja || need_debian+=(ninja-build)
  have c++ || have g++ || have clang++ || need_debian+=(g++)
  have git || need_debian+=(git)
  [ -e /usr/lib/x86_64-linux-gnu/libstdc++.so.6 ] || need_debian+=(libstdc++-12-dev)
  # Static: the program must not need the library at run time.
  [ -e /usr/lib/x86_64-linux-gnu/libdouble-conversion.a ] || need_debian+=(libdouble-conversion-dev)
  # The stand-in's desktop files; on Linux the program is built over the stand-in.
  header nlohmann/json.hpp || need_debian+=(nlohmann-json3-dev)
  if [ $level -ge 2 ]; then
    header gtest/gtest.h || need_debian+=(libgtest-dev libgmock-dev)
    # kiv-computer-use-atspi and its lister: libatspi's constants, libdbus, Xlib and the X
    # screen-saver library (the build leaves them out where these are missing).
    have pkg-config || need_debian+=(pkg-config)
    header at-spi-2.0/atspi/atspi-constants.h || need_debian+=(libatspi2.0-dev)
    header dbus-1.0/dbus/dbus.h || need_debian+=(libdbus-1-dev)
    header X11/Xlib.h || need_debian+=(libx11-dev)
    header X11/extensions/scrnsaver.h || need_debian+=(libxss-dev)
    # kiv-x11-capture, the host client's window capture: Xlib (above) and libpng.
    header png.h || need_debian+=(libpng-dev)
  fi
  if [ $level -ge 3 ]; then
    # A desktop to drive (scripts/desktop.sh; the AT-SPI tests too): an X server, D-Bus, the
    # accessibility bus, zenity, and xprop.
    have Xvfb || need_debian+=(xvfb)
    have dbus-daemon || need_debian+=(dbus)
    [ -x /usr/libexec/at-spi-bus-launcher ] || [ -x /usr/lib/at-spi2-core/at-spi-bus-launcher ] ||
      need_debian+=(at-spi2-core)
    have zenity || need_debian+=(zenity)
    have xprop || need_debian+=(x11-utils)
  fi
  if [ $level -ge 4 ]; then
    have clang++ || need_debian+=(clang)
    # The test command's clang-tidy stage (scripts/tidy.sh).
    have clang-tidy || need_debian+=(clang-tidy)
    ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 || need_debian+=(libclang-rt-dev)
    header benchmark/benchmark.h || need_debian+=(libbenchmark-dev)
    # The host client: Node.js and npm; headless Chromium and a font for its picture test.
    have node || need_debian+=(nodejs)
    have npm || need_debian+=(npm)
    have chromium || need_debian+=(chromium)
    fc-list 2>/dev/null | grep -q . || need_debian+=(fonts-dejavu-core)
    # The AT-SPI tests: the desktop above, and real applications of each toolkit: GTK 3 (zenity,
    # gtk3-demo, Mousepad), GTK 4 (gnome-calculator), Qt 5 (its examples), Chromium (above); and
    # the locale sources for a German zenity.
    have gtk3-demo || need_debian+=(gtk-3-examples)
    have mousepad || need_debian+=(mousepad)
    have gnome-calculator || need_debian+=(gnome-calculator)
    ls /usr/lib/*/qt5/examples/widgets/widgets/calculator/calculator >/dev/null 2>&1 ||
      need_debian+=(qtbase5-examples)
    [ -e /usr/share/i18n/locales/de_DE ] || need_debian+=(locales)
    # belvane over its stand-in: clang, GNUstep's Foundation with GCC's Objective-C runtime, the
    # Blocks runtime, and Node.js's Node-API headers.
    header GNUstep/Foundation/Foundation.h || need_debian+=(libgnustep-base-dev)
    ls /usr/lib/gcc/*/*/include/objc/objc.h >/dev/null 2>&1 || need_debian+=(gobjc)
    header Block.h || need_debian+=(libblocksruntime-dev)
    header node/node_api.h || need_debian+=(libnode-dev)
    # valgrind's memcheck stage; the benchmarks' peers and whole-process timing (bench/).
    have valgrind || need_debian+=(valgrind)
    header rapidjson/document.h || need_debian+=(rapidjson-dev)
    header simdjson.h || need_debian+=(libsimdjson-dev)
    have hyperfine || need_debian+=(hyperfine)
    # The AT-SPI benchmark (bench/atspi_peer.cpp): GTK 4's widget factory, and the pyatspi walk it
    # times beside the program, run by Debian's own Python.
    have gtk4-widget-factory || need_debian+=(gtk-4-examples)
    [ -e /usr/lib/python3/dist-packages/pyatspi/__init__.py ] || need_debian+=(python3-pyatspi)
  fi

  if [ ${#need_debian[@]} -gt 0 ]; then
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
  fi
fi

if [ $level -ge 4 ]; then
  install_host_client
  install_belvane_typescript
fi
if [ $level -ge 4 ] && [ ! -x scripts/workflow-check/node_modules/.bin/action-validator ]; then
  echo "install-deps: npm ci (the workflow validator, scripts/workflow-check)"
  npm ci --prefix scripts/workflow-check --no-audit --no-fund --silent
fi

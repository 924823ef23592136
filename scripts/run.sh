#!/usr/bin/env bash
# The run command: builds kiv-computer-use and kiv-demo where needed (dev preset; on Linux also
# the AT-SPI build and the capture tool, where their libraries are installed), then holds a short conversation with the
# real program on the stand-in's built-in sample desktop (a notes application, pid 4242, window
# 77), printing each request and a readable form of each answer.
set -euo pipefail
cd "$(dirname "$0")/.."

# What the dev preset needs, installed the way the test command installs it; where that cannot
# be done, install-deps names the missing packages.
if ! bash scripts/install-deps.sh --dev; then
  echo "run: install what is named above, then run this again" >&2
  exit 1
fi

if [ ! -f build/dev/build.ninja ]; then
  echo "run: configuring the dev preset (first run)"
  if ! configure_log=$(cmake --preset dev 2>&1); then
    printf '%s\n' "$configure_log" >&2
    exit 1
  fi
fi
# On Linux also the AT-SPI build (kiv-computer-use-atspi and its window lister), wherever its
# libraries were found at configure time: scripts/desktop.sh runs it on a real application; and the
# capture tool of the client's pictures (kiv-x11-capture), wherever Xlib and libpng were found.
targets=(kiv-computer-use kiv-demo)
atspi=0
if [ "$(uname -s)" = Linux ]; then
  configured=$(ninja -C build/dev -t targets all 2>/dev/null || true)
  if grep -q '^kiv-atspi-windows:' <<<"$configured"; then
    targets+=(kiv-computer-use-atspi kiv-atspi-windows)
    atspi=1
  fi
  if grep -q '^kiv-x11-capture:' <<<"$configured"; then
    targets+=(kiv-x11-capture)
  fi
fi
# Ninja rebuilds only what changed; this is quiet when everything is up to date.
if ! build_log=$(cmake --build --preset dev --target "${targets[@]}" 2>&1); then
  printf '%s\n' "$build_log" >&2
  exit 1
fi

demo=build/dev/tools/kiv-demo
# The stand-in's built-in sample desktop serves when MACSIM_DESKTOP is unset.
env -u MACSIM_DESKTOP -u MACSIM_REPORT "$demo" "$@"
if [ $atspi -eq 1 ]; then
  echo
  echo "run: the AT-SPI build is ready too; bash scripts/desktop.sh drives a real Linux application"
fi

#!/usr/bin/env bash
# One command to see the AT-SPI build at work on Linux:
#   bash scripts/desktop.sh                    zenity asks for a name
#   bash scripts/desktop.sh gnome-calculator   any command that opens a window
# It builds kiv-computer-use-atspi, kiv-atspi-windows and kiv-x11-capture where needed (dev preset);
# uses the running X display when DISPLAY is set and answers, else starts Xvfb; starts a session
# bus and the accessibility bus where there are none that answer; opens the application; lists its
# windows; and prints the command lines that start the program and the shell on one. When the
# application ends, or on Ctrl-C, everything it started is ended, by process id.
set -euo pipefail
cd "$(dirname "$0")/.."

say() { printf 'desktop: %s\n' "$*"; }
fail() { printf 'desktop: %s\n' "$*" >&2; exit 1; }

[ "$(uname -s)" = Linux ] || fail "AT-SPI is the Linux accessibility service; on macOS use the run command"

if ! bash scripts/install-deps.sh --desktop; then
  fail "install what is named above, then run this again"
fi

# The binaries, built where needed, and the capture tool of the shell's pictures (svg FILE) where
# its libraries were found. Their libraries may have come after the first configure, so a target
# that is missing configures again once.
build_log=$(mktemp)
trap 'rm -f "$build_log"' EXIT
build() {
  local targets=(kiv-computer-use-atspi kiv-atspi-windows) configured
  configured=$(ninja -C build/dev -t targets all 2>/dev/null || true)
  if grep -q '^kiv-x11-capture:' <<<"$configured"; then targets+=(kiv-x11-capture); fi
  cmake --build --preset dev --target "${targets[@]}" >"$build_log" 2>&1
}
if [ ! -f build/dev/build.ninja ] || ! build; then
  if ! cmake --preset dev >"$build_log" 2>&1 || ! build; then
    cat "$build_log" >&2
    fail "the AT-SPI binaries did not build (they need libatspi2.0-dev libdbus-1-dev libx11-dev libxss-dev, and the capture tool libpng-dev: bash scripts/install-deps.sh --dev)"
  fi
fi
program=$PWD/build/dev/kiv-computer-use/src/main/kiv-computer-use-atspi
lister=$PWD/build/dev/atspi_bridge/kiv-atspi-windows

work=$(mktemp -d /tmp/kiv-desktop-XXXXXX)
rm -f "$build_log"
app=""

# Every process below this script, found by parent process id; not the subshell that asks, nor
# what it runs to ask.
descendants() {
  ps -eo pid=,ppid= | awk -v root=$$ -v self="$BASHPID" '
    { parent[$1] = $2 }
    END {
      for (pid in parent) {
        if (pid == self) continue
        for (at = parent[pid]; at > 1 && at != self; at = parent[at]) if (at == root) { print pid; break }
      }
    }'
}

# Ends what was started: the application and its children first, then everything else below this
# script (the buses, the X server); TERM, and KILL for what is still there after 3 s.
finish() {
  trap - EXIT INT TERM
  local pids
  if [ -n "$app" ]; then
    kill -TERM "$app" 2>/dev/null || true
    for _ in $(seq 30); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
  fi
  pids=$(descendants)
  # shellcheck disable=SC2086 # one word per process id
  [ -z "$pids" ] || kill -TERM $pids 2>/dev/null || true
  for _ in $(seq 30); do
    pids=$(descendants)
    [ -n "$pids" ] || break
    sleep 0.1
  done
  # shellcheck disable=SC2086
  [ -z "$pids" ] || kill -KILL $pids 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
  say "ended what it started"
}
trap finish EXIT
trap 'exit 130' INT TERM

# Waits until the named file has a first line (what a server writes once it is ready).
first_line() {
  for _ in $(seq 200); do
    if [ -s "$1" ] && IFS= read -r line <"$1"; then printf '%s\n' "$line"; return 0; fi
    sleep 0.1
  done
  return 1
}

# The X display: the running one, or a private Xvfb (-noreset keeps the root window's AT_SPI_BUS
# property, by which Qt finds the accessibility bus, when clients come and go).
if [ -n "${DISPLAY:-}" ] && xprop -root >/dev/null 2>&1; then
  say "using the running X display $DISPLAY"
else
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" \
    >"$work/xvfb.log" 2>&1 &
  number=$(first_line "$work/display") || fail "Xvfb did not start: $(tail -n 5 "$work/xvfb.log")"
  export DISPLAY=":$number"
  say "started Xvfb on $DISPLAY"
  # A desktop of its own: its own runtime folder and buses, GTK on X11, settings in memory.
  export XDG_RUNTIME_DIR="$work/runtime" GDK_BACKEND=x11 GSETTINGS_BACKEND=memory
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  unset DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS WAYLAND_DISPLAY
fi

if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  dbus-daemon --session --nofork --print-address=3 3>"$work/bus" >"$work/dbus.log" 2>&1 &
  DBUS_SESSION_BUS_ADDRESS=$(first_line "$work/bus") ||
    fail "the session bus did not start: $(tail -n 5 "$work/dbus.log")"
  export DBUS_SESSION_BUS_ADDRESS
  say "started a session bus"
fi

if ! "$lister" >/dev/null 2>&1; then
  launcher=""
  for candidate in /usr/libexec/at-spi-bus-launcher /usr/lib/at-spi2-core/at-spi-bus-launcher \
    /usr/lib/x86_64-linux-gnu/at-spi-bus-launcher; do
    [ -x "$candidate" ] && launcher=$candidate && break
  done
  [ -n "$launcher" ] || fail "no at-spi-bus-launcher (Debian: at-spi2-core)"
  "$launcher" --launch-immediately >"$work/at-spi.log" 2>&1 &
  for _ in $(seq 200); do "$lister" >/dev/null 2>&1 && break; sleep 0.1; done
  "$lister" >/dev/null || fail "the accessibility bus did not come up: $(tail -n 5 "$work/at-spi.log")"
  say "started the accessibility bus"
fi

# The application, with each toolkit's accessibility on: GTK's is on unless NO_AT_BRIDGE is set,
# Qt's needs QT_ACCESSIBILITY (and, outside a desktop that asks for it, the ALWAYS_ON variable),
# Chromium's ACCESSIBILITY_ENABLED (and its own --force-renderer-accessibility flag).
if [ $# -eq 0 ]; then
  set -- zenity --entry --title="kiv desktop" --text="Your name? (or drive this dialog from another terminal)"
fi
unset NO_AT_BRIDGE
QT_ACCESSIBILITY=1 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 ACCESSIBILITY_ENABLED=1 \
  "$@" 2>"$work/app.log" &
app=$!
say "started $1 (pid $app); its standard error goes to $work/app.log"

windows=""
for _ in $(seq 120); do
  windows=$("$lister" --pid "$app" 2>/dev/null || true)
  [ -n "$windows" ] && break
  kill -0 "$app" 2>/dev/null || fail "$1 ended before it showed a window: $(tail -n 5 "$work/app.log")"
  sleep 0.25
done
if [ -z "$windows" ]; then
  say "no window of pid $app on the accessibility bus after 30 s; every window there:"
  "$lister" || true
  exit 1
fi

IFS=$'\t' read -r pid window _ <<<"$(head -n 1 <<<"$windows")"
echo
echo "Windows of $1 (pid, window number, role, title):"
printf '%s\n' "$windows"
echo
echo "In another terminal, on this desktop:"
echo "  export DISPLAY=$DISPLAY DBUS_SESSION_BUS_ADDRESS='$DBUS_SESSION_BUS_ADDRESS'"
echo "the program, spoken to in JSON lines:"
echo "  $program --stdio --pid $pid --window $window"
echo '  {"op":"snapshot","request":"s1"}'
shell=$PWD/host-client/dist/shell/cli.js
echo "or the shell, which numbers the elements (snap, press 3, set 2 value hello, svg window.svg, quit):"
[ -f "$shell" ] || echo "  (built by: (cd host-client && npm install))"
echo "  node $shell --program $program --pid $pid --window $window"
echo
say "Ctrl-C here, or closing $1, ends the application and what this started"
wait "$app" || true
say "$1 ended"

# Sourced by the macOS scripts (bash 3.2, BSD tools): opens an application, finds its first window,
# and ends what it started by its process id. Quitting through Apple Events (osascript) could wait
# on the Automation consent prompt, so nothing here uses it. Needs Xcode's swiftc: the window lister
# is compiled once, instead of being compiled again by `swift` at every look.
#   app_window_begin               compile the lister (call once; app_window_end cleans up)
#   app_window_open APP            open APP and wait up to 60 s for a window; sets pid and window,
#                                  and remembers pid to end it when APP was not running before
#   app_window_end                 end every application app_window_open started: SIGTERM, then
#                                  SIGKILL after 10 s; remove the lister (run it from a trap on EXIT)
app_window_dir=""
app_window_started=""

app_window_begin() {
  app_window_dir=$(mktemp -d "${TMPDIR:-/tmp}/kiv-app-window.XXXXXX")
  swiftc -O scripts/macos/list-windows.swift -o "$app_window_dir/list-windows" ||
    { echo "swiftc could not compile list-windows.swift" >&2; return 1; }
}

app_window_open() {
  local app=$1 running
  running=$(pgrep -x "$app" || true)
  open -a "$app"
  pid="" window=""
  for _ in $(seq 1 60); do
    read -r pid window _ < <("$app_window_dir/list-windows" "$app" | head -n 1) || true
    [ -n "$window" ] && break
    sleep 1
  done
  if [ -z "$window" ]; then
    echo "no window of $app appeared within 60 s" >&2
    return 1
  fi
  case $'\n'"$running"$'\n' in
    *$'\n'"$pid"$'\n'*) echo "$app has pid $pid (running before; it is left running), window $window" ;;
    *) app_window_started="$app_window_started $pid"; echo "$app has pid $pid, window $window" ;;
  esac
}

app_window_end() {
  local started
  for started in $app_window_started; do
    kill "$started" 2>/dev/null || continue
    for _ in 1 2 3 4 5 6 7 8 9 10; do
      kill -0 "$started" 2>/dev/null || break
      sleep 1
    done
    if kill -0 "$started" 2>/dev/null; then
      kill -KILL "$started" 2>/dev/null || true
      echo "pid $started ignored SIGTERM; killed"
    else
      echo "ended pid $started, which this script started"
    fi
  done
  app_window_started=""
  [ -z "$app_window_dir" ] || rm -rf "$app_window_dir"
}

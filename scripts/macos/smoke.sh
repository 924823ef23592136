#!/usr/bin/env bash
# Speaks to the real program on a Mac (macOS only; needs Xcode's swiftc):
#   scripts/macos/smoke.sh PROGRAM [APPLICATION]
# 1. a wrong command line: "computer_action_invalid" on standard error, status 2;
# 2. human_input: answered with a number, or null where the system reports no trustworthy idle time
#    (it needs no permission);
# 3. a snapshot of a window of APPLICATION (default Calculator; the name pgrep -x and the window
#    list give it): answered with the window's elements, or with "computer_permission_required"
#    where the process that started this one holds no accessibility permission (a hosted runner
#    may grant none). An application's window can be listed before its accessibility tree is
#    ready, and the snapshot then answers "computer_window_not_found": it is tried again, each time
#    in a new process, for up to KIV_SMOKE_TREE_SECONDS (default 30).
# An application that was not running before is ended afterwards by its pid (SIGTERM, then SIGKILL
# after 10 s): asking it to quit through Apple Events could wait on an Automation consent prompt.
# One that was already running is left as it was.
set -euo pipefail
[ $# -ge 1 ] && [ $# -le 2 ] || { echo "usage: smoke.sh PROGRAM [APPLICATION]" >&2; exit 2; }
program=$1 app=${2:-Calculator}
case "$program" in /*) ;; *) program=$PWD/$program ;; esac
tree_seconds=${KIV_SMOKE_TREE_SECONDS:-30}
case "$tree_seconds" in "" | *[!0-9]*) echo "smoke: KIV_SMOKE_TREE_SECONDS must be a whole number of seconds" >&2; exit 2 ;; esac
cd "$(dirname "$0")/../.."
fail() { echo "smoke: $*" >&2; exit 1; }

set +e
err=$("$program" --stdio --pid 1 2>&1 >/dev/null </dev/null)
status=$?
set -e
[ $status -eq 2 ] && [ "$err" = computer_action_invalid ] || fail "wrong command line: status $status, '$err'"
echo "smoke: a wrong command line is refused (status 2, $err)"

answer=$(printf '{"op":"human_input","request":"h1"}\n' | "$program" --stdio --pid 1 --window 1) ||
  fail "human_input: the program exited with status $?"
grep -q -E '^\{"ok":true,"request":"h1","result":\{"last_input_ms":([0-9]+(\.[0-9]+)?(e[-+]?[0-9]+)?|null)\}\}$' <<<"$answer" ||
  fail "human_input: $answer"
echo "smoke: $answer"

# shellcheck source=scripts/macos/app_window.sh
. scripts/macos/app_window.sh
trap 'app_window_end | sed "s/^/smoke: /"' EXIT
app_window_begin || fail "the window lister could not be built"
app_window_open "$app" >"$app_window_dir/opened" || fail "no window of $app appeared within 60 s"
sed 's/^/smoke: /' "$app_window_dir/opened"

tries=0
end=$((SECONDS + tree_seconds))
while :; do
  tries=$((tries + 1))
  answer=$(printf '{"op":"snapshot","request":"s1"}\n' | "$program" --stdio --pid "$pid" --window "$window") ||
    fail "snapshot: the program exited with status $? (try $tries)"
  [ "$answer" = '{"code":"computer_window_not_found","ok":false,"request":"s1"}' ] || break
  [ $SECONDS -lt $end ] || fail "snapshot: computer_window_not_found at each of $tries tries in ${tree_seconds} s"
  sleep 1
done
case "$answer" in
  '{"ok":true,"request":"s1","result":{"nodes":[{'*)
    nodes=$(grep -o '"handle":' <<<"$answer" | wc -l | tr -d ' ')
    echo "smoke: snapshot answered at try $tries with $nodes elements: ${answer:0:300}" ;;
  '{"code":"computer_permission_required","ok":false,"request":"s1"}')
    echo "smoke: snapshot answered computer_permission_required (no accessibility permission here)" ;;
  *) fail "snapshot (try $tries): ${answer:0:300}" ;;
esac

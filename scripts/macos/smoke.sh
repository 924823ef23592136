#!/usr/bin/env bash
# Speaks to the real program on a Mac (macOS only):
#   scripts/macos/smoke.sh PROGRAM [APPLICATION]
# 1. a wrong command line: "computer_action_invalid" on standard error, status 2;
# 2. human_input: answered with a number (it needs no permission);
# 3. a snapshot of a window of APPLICATION (default Calculator), which this script starts: answered
#    with the window's elements, or with "computer_permission_required" where the process that
#    started this one holds no accessibility permission (a hosted runner grants none by default).
set -euo pipefail
cd "$(dirname "$0")/../.."
program=$1 app=${2:-Calculator}
fail() { echo "smoke: $*" >&2; exit 1; }

set +e
err=$("$program" --stdio --pid 1 2>&1 >/dev/null </dev/null)
status=$?
set -e
[ $status -eq 2 ] && [ "$err" = computer_action_invalid ] || fail "wrong command line: status $status, '$err'"
echo "smoke: a wrong command line is refused (status 2, $err)"

answer=$(printf '{"op":"human_input","request":"h1"}\n' | "$program" --stdio --pid 1 --window 1)
grep -q '^{"ok":true,"request":"h1","result":{"last_input_ms":[0-9.]*}}$' <<<"$answer" || fail "human_input: $answer"
echo "smoke: $answer"

found=$(bash scripts/macos/open-window.sh "$app") || fail "no window of $app appeared"
read -r pid window <<<"$found"
echo "smoke: $app has pid $pid, window $window"

answer=$(printf '{"op":"snapshot","request":"s1"}\n' | "$program" --stdio --pid "$pid" --window "$window")
osascript -e "quit app \"$app\"" || true
case "$answer" in
  '{"ok":true,"request":"s1","result":{"nodes":[{'*) echo "smoke: snapshot answered: ${answer:0:300}" ;;
  '{"code":"computer_permission_required","ok":false,"request":"s1"}')
    echo "smoke: snapshot answered computer_permission_required (no accessibility permission here)" ;;
  *) fail "snapshot: ${answer:0:300}" ;;
esac

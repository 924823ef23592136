#!/usr/bin/env bash
# Checks an installed prefix (cmake --install ... --prefix PREFIX) as a host would find it:
# the program and its documents are there, the version is embedded, and the installed program
# refuses a wrong command line and answers a conversation. On Linux the program is the stand-in
# variant, so the conversation is held with the stand-in's built-in sample desktop (pid 4242,
# window 77); on macOS only human_input and close are asked, as they need no window.
set -euo pipefail
cd "$(dirname "$0")/.."
prefix=$1
program="$prefix/bin/kiv-computer-use"
fail() { echo "check-installed: $*" >&2; exit 1; }

[ -x "$program" ] || fail "$program is missing"
for doc in LICENSE README.md CHANGELOG.md third-party/double-conversion.LICENSE; do
  [ -f "$prefix/share/doc/kiv/$doc" ] || fail "share/doc/kiv/$doc is missing"
done

version=$(sed -n 's/^project(kiv VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
grep -a -q "kiv-computer-use $version" "$program" || fail "the program does not carry its version $version"

set +e
out=$("$program" --stdio --pid 0 --window 77 2>"$prefix.stderr" </dev/null)
status=$?
set -e
[ $status -eq 2 ] && [ -z "$out" ] && [ "$(cat "$prefix.stderr")" = computer_action_invalid ] ||
  fail "a wrong command line gave status $status, stdout '$out', stderr '$(cat "$prefix.stderr")'"

requests='{"op":"human_input","request":"h1"}'
if [ "$(uname -s)" != Darwin ]; then
  requests='{"op":"snapshot","request":"s1"}'$'\n'$requests
fi
answers=$(printf '%s\n{"op":"close","request":"bye"}\n' "$requests" |
  env -u MACSIM_DESKTOP -u MACSIM_REPORT "$program" --stdio --pid 4242 --window 77)
expect() {
  grep -q -- "$1" <<<"$answers" || fail "no answer matching $1 in: ${answers:0:400}"
}
if [ "$(uname -s)" != Darwin ]; then
  expect '^{"ok":true,"request":"s1","result":{"nodes":\[{"actions":\[\],.*"pid":4242,"window":"77"}}$'
fi
expect '^{"ok":true,"request":"h1","result":{"last_input_ms":[0-9.]*}}$'
expect '^{"ok":true,"request":"bye","result":{}}$'
echo "installed: $program (kiv-computer-use $version) refuses a wrong command line and answers $(wc -l <<<"$answers") requests"

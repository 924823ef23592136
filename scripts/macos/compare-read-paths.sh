#!/usr/bin/env bash
# The program's two ways of reading elements side by side on a real Mac (macOS only):
#   scripts/macos/compare-read-paths.sh [APPLICATION ...]    (default: Calculator TextEdit Finder)
# Builds the product twice, with KIV_BATCHED_READS on and off (build/reads-batched,
# build/reads-single), starts each application and, for its first window, takes with each build a
# first snapshot in one process and a first and a repeat snapshot in another. It prints the
# accessibility round trips of each and the time from the first to the last (counted by
# ax_call_counter.c, put in front of ApplicationServices), and compares the first snapshots with
# handles masked. The single reads are taken before and after the batched ones: an application
# that changed by itself in between gives no verdict, not a false one. Differing answers fail.
# Without accessibility permission every snapshot is refused alike; the script says so.
# Portable to bash 3.2 and the BSD tools. KIV_READ_PATHS_BUILD (default build) is where the two
# builds go.
set -euo pipefail
cd "$(dirname "$0")/../.."
builds=${KIV_READ_PATHS_BUILD:-build}
if [ $# -gt 0 ]; then apps=("$@"); else apps=(Calculator TextEdit Finder); fi
fail() { echo "compare-read-paths: $*" >&2; exit 1; }

for path in batched single; do
  flag=ON
  [ "$path" = single ] && flag=OFF
  cmake --preset product -B "$builds/reads-$path" -DKIV_BATCHED_READS=$flag >/dev/null
  cmake --build "$builds/reads-$path" >/dev/null
done
program_of() { echo "$builds/reads-$1/kiv-computer-use/src/main/kiv-computer-use"; }

counter=$builds/reads-batched/ax_call_counter.dylib
arch_flags=()
for arch in $(lipo -archs "$(program_of batched)"); do arch_flags+=(-arch "$arch"); done
clang -dynamiclib -O2 "${arch_flags[@]}" -o "$counter" scripts/macos/ax_call_counter.c \
  -framework ApplicationServices -framework CoreFoundation

out=$(mktemp -d)
# shellcheck source=scripts/macos/app_window.sh
. scripts/macos/app_window.sh
trap 'app_window_end >&2; rm -rf "$out"' EXIT
app_window_begin || fail "the window lister could not be built"

# Snapshot requests s1 ... sN, one a line.
requests() {
  local i
  for i in $(seq 1 "$1"); do printf '{"op":"snapshot","request":"s%s"}\n' "$i"; done
}

# run PATH PID WINDOW SNAPSHOTS NAME: the answers in $out/NAME.answers, the counts in $out/NAME.counts.
run() {
  requests "$4" | AX_CALL_COUNTER_OUT="$out/$5.counts" DYLD_INSERT_LIBRARIES="$counter" \
    "$(program_of "$1")" --stdio --pid "$2" --window "$3" >"$out/$5.answers"
  [ -s "$out/$5.counts" ] || fail "no call counts from $1 (was the counter loaded?)"
}

# Field of a counts file: round_trips or first_to_last_ms.
count() { awk -v key="$2" '{ for (i = 1; i < NF; i += 2) if ($i == key) print $(i + 1) }' "$1"; }

# The first answer with every handle replaced by the order of its first appearance.
h='[0-9a-f]'
h4="$h$h$h$h"
handle="$h4$h4-$h4-$h4-$h4-$h4$h4$h4"
masked() {
  head -n 1 "$1" | awk -v re="$handle" '{
    line = $0; text = ""
    while (match(line, re)) {
      key = substr(line, RSTART, RLENGTH)
      if (!(key in seen)) seen[key] = n++
      text = text substr(line, 1, RSTART - 1) "#" seen[key]
      line = substr(line, RSTART + RLENGTH)
    }
    print text line
  }'
}

differ=0 refused=0 undecided=0
printf '| application | reads | first: round trips | first: ms | repeat: round trips | repeat: ms | elements |\n'
printf '|---|---|---|---|---|---|---|\n'
for app in "${apps[@]}"; do
  [ "$app" = Finder ] && open "$HOME"  # Finder shows a window only for a folder
  app_window_open "$app" >&2 || fail "no window of $app appeared"
  sleep 2  # let the window fill

  for run_name in single batched single-again; do
    path=${run_name%-again}
    run "$path" "$pid" "$window" 1 "$run_name.one"
    run "$path" "$pid" "$window" 2 "$run_name.two"
    one="$out/$run_name.one.counts" two="$out/$run_name.two.counts"
    first_trips=$(count "$one" round_trips)
    first_ms=$(count "$one" first_to_last_ms)
    repeat_trips=$(($(count "$two" round_trips) - first_trips))
    repeat_ms=$(awk -v a="$(count "$two" first_to_last_ms)" -v b="$first_ms" 'BEGIN { printf "%.1f", a - b }')
    # An answer without elements (a refusal) counts 0; grep would end the script there.
    elements=$(head -n 1 "$out/$run_name.one.answers" | awk '{ n += gsub(/"handle"/, "") } END { print n + 0 }')
    printf '| %s | %s | %s | %s | %s | %s | %s |\n' "$app" "$run_name" "$first_trips" "$first_ms" \
      "$repeat_trips" "$repeat_ms" "$elements"
    masked "$out/$run_name.one.answers" >"$out/$run_name.masked"
  done

  if grep -q computer_permission_required "$out/single.masked"; then
    refused=1
  elif cmp -s "$out/single.masked" "$out/batched.masked"; then
    echo "compare-read-paths: $app: the same answers" >&2
  elif ! cmp -s "$out/single.masked" "$out/single-again.masked"; then
    undecided=1
    echo "compare-read-paths: $app changed between the runs; no verdict" >&2
  else
    differ=1
    echo "compare-read-paths: $app: the batched answer differs from the single reads':" >&2
    diff <(tr '{' '\n' <"$out/single.masked") <(tr '{' '\n' <"$out/batched.masked") | head -n 40 >&2 || true
  fi
done

[ $refused -eq 0 ] || echo "compare-read-paths: computer_permission_required (no accessibility permission here): nothing compared" >&2
[ $undecided -eq 0 ] || echo "compare-read-paths: some applications changed while they were read" >&2
[ $differ -eq 0 ] || fail "the read paths gave different answers"

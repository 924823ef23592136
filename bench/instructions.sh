#!/usr/bin/env bash
# Instructions per operation of our JSON writer and reader and of the peers, counted by callgrind:
# unlike times, counts do not change with the load of a shared machine.
#   bash bench/instructions.sh [build/release] [reader iterations, default 2000]
set -euo pipefail
build=${1:-build/release}
iterations=${2:-2000}
program="$build/bench/peer_benchmarks"
[ -x "$program" ] || { echo "instructions: build $program first (release preset)" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "instructions: valgrind is not installed" >&2; exit 1; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
valgrind --tool=callgrind --callgrind-out-file="$out/cg" "$program" --instructions "$iterations" \
  >"$out/log" 2>&1 || { cat "$out/log" >&2; exit 1; }
printf '%-44s %14s %7s\n' "instructions per operation" "Ir" "to ours"
for ((i = 1; ; ++i)); do
  dump="$out/cg.$i"
  [ -f "$dump" ] || break
  name=$(sed -n 's/^desc: Trigger: Client Request: //p' "$dump")
  total=$(sed -n 's/^summary: //p' "$dump")
  runs=${name##* x}
  name=${name% x*}
  group=${name%/*}
  contestant=${name##*/}
  per=$((total / runs))
  if [ "$contestant" = ours ]; then
    ours=$per
    printf '%s\n' "$group"
  fi
  awk -v c="$contestant" -v p="$per" -v o="$ours" 'BEGIN { printf "  %-42s %14d %7.2f\n", c, p, p / o }'
done

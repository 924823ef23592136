#!/usr/bin/env bash
# The CPU of a snapshot of 512 elements split into the stand-in's own cost (its bookkeeping, the
# objects it makes for every answer) and ours, from callgrind's instruction counts: the first
# snapshot (the walk) and the mean of repeat snapshots.
#   bash bench/snapshot_profile.sh [build/release] [repeats, default 10] [batched (default)|single]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
repeats=${2:-10}
path=${3:-batched}
program="$build/bench/snapshot_profile"
[ -x "$program" ] || { echo "snapshot_profile: build $program first (release preset)" >&2; exit 1; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
valgrind --tool=callgrind --callgrind-out-file="$out/cg" "$program" "$repeats" "$path" >"$out/log" 2>&1 ||
  { cat "$out/log" >&2; exit 1; }
for ((i = 1; ; ++i)); do
  dump="$out/cg.$i"
  [ -f "$dump" ] || break
  name=$(sed -n 's/^desc: Trigger: Client Request: //p' "$dump")
  echo "== ${name% x*} (instructions per snapshot, of ${name##* x})"
  python3 bench/callgrind_split.py "$dump" --per "${name##* x}" --elements 512
done

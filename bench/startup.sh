#!/usr/bin/env bash
# Start → first answer → exit of a "human_input" conversation with the product build, against the
# smallest C program that reads one line and writes one (bench/minimal_line.c), and where the
# difference goes:
#   1. the ratio over repeated runs (hyperfine where it can feed standard input, 1.16 and later;
#      else bench/startup_timing, which runs the two alternately);
#   2. the same with an empty desktop file, which takes most of the stand-in's start (reading its
#      desktop) away, and with a build that links the C++ runtime statically, which takes its
#      dynamic loading away (build/product-static, made here with --variants);
#   3. the dynamic loader's statistics (LD_DEBUG=statistics), and callgrind's count of the
#      instructions by whose code ran them (bench/callgrind_split.py).
#   bash bench/startup.sh [--variants] [runs, default 500]
set -euo pipefail
cd "$(dirname "$0")/.."
variants=0
if [ "${1:-}" = --variants ]; then variants=1; shift; fi
runs=${1:-500}
product=build/product/kiv-computer-use/src/main/kiv-computer-use
static=build/product-static/kiv-computer-use/src/main/kiv-computer-use
timing=build/release/bench/startup_timing
minimal=build/release/bench/minimal_line
for file in "$product" "$timing" "$minimal"; do
  [ -x "$file" ] || { echo "startup: $file is missing; build the product and release presets first" >&2; exit 1; }
done
if [ $variants -eq 1 ]; then
  cmake -S . -B build/product-static -G Ninja -DCMAKE_BUILD_TYPE=Release -DKIV_BUILD_TESTS=OFF \
    -DKIV_BUILD_BELVANE=OFF -DCMAKE_EXE_LINKER_FLAGS="-static-libstdc++ -static-libgcc" >/dev/null
  cmake --build build/product-static --target kiv-computer-use >/dev/null
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '%s\n' '{"op":"human_input","request":"h1"}' >"$work/human_input"
printf '%s\n' '{"applications":[]}' >"$work/empty.json"
ids=(--stdio --pid 4242 --window 77)

echo "load: $(uptime)"
compare() {  # label, program, then env assignments
  local label=$1 program=$2
  shift 2
  echo "== $label"
  if hyperfine --help 2>/dev/null | grep -q -- '--input'; then
    env "$@" hyperfine -N --warmup 20 --runs "$runs" --input "$work/human_input" "$minimal" \
      "$program ${ids[*]}" | sed -n '/Benchmark\|Time\|times faster/p'
  else
    env "$@" "$timing" "$runs" "$work/human_input" "$minimal" -- "$program" "${ids[@]}" | tail -n +2
  fi
}
compare "the product, the sample desktop" "$product"
compare "the product, an empty desktop (little of the stand-in's start)" "$product" MACSIM_DESKTOP="$work/empty.json"
if [ -x "$static" ]; then
  compare "the C++ runtime linked statically, the sample desktop" "$static"
  compare "the C++ runtime linked statically, an empty desktop" "$static" MACSIM_DESKTOP="$work/empty.json"
fi

echo "== the dynamic loader (LD_DEBUG=statistics), in cycles"
for program in "$minimal" "$product"; do
  LD_DEBUG=statistics "$program" "${ids[@]}" <"$work/human_input" 2>&1 >/dev/null |
    sed -n 's/^ *[0-9]*:[[:space:]]*total startup time in dynamic loader: /  '"${program##*/}"': /p'
done

if command -v valgrind >/dev/null; then
  for program in "$minimal" "$product"; do
    echo "== instructions of ${program##*/} by whose code ran them (callgrind)"
    valgrind --tool=callgrind --callgrind-out-file="$work/cg" "$program" "${ids[@]}" \
      <"$work/human_input" >/dev/null 2>&1
    python3 bench/callgrind_split.py "$work/cg"
  done
fi

#!/usr/bin/env bash
# clang-tidy over the product sources (.clang-tidy has the checks), with the compile commands of a
# build (the dev build by default), every finding an error. The headers are checked through the
# sources that include them.
#   bash scripts/tidy.sh [build/dev]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/dev}
[ -f "$build/compile_commands.json" ] || { echo "tidy: no $build/compile_commands.json; build $build first" >&2; exit 1; }

tidy=""
for candidate in clang-tidy clang-tidy-14 "$(brew --prefix llvm 2>/dev/null)/bin/clang-tidy"; do
  if command -v "$candidate" >/dev/null 2>&1; then
    tidy=$candidate
    break
  fi
done
if [ -z "$tidy" ]; then
  if [ "$(uname -s)" = Darwin ]; then
    echo "tidy: skipped, no clang-tidy here (Homebrew's llvm has one); the Linux run checks the same sources"
    exit 0
  fi
  echo "tidy: clang-tidy is not installed (scripts/install-deps.sh installs it)" >&2
  exit 1
fi

jobs=$(getconf _NPROCESSORS_ONLN 2>/dev/null || echo 2)
[ "$jobs" -le 8 ] || jobs=8
sources=$(git ls-files 'kiv-computer-use/src/*.cpp' 'platform_macos/src/*.cpp' 'dro-driver-core/src/*.cpp' \
  'utf8/src/*.cpp' | grep -v '_test\.cpp$')
errors=$(mktemp)
trap 'rm -f "$errors"' EXIT
# shellcheck disable=SC2086
if ! printf '%s\n' $sources | xargs -n 4 -P "$jobs" "$tidy" -p "$build" --quiet 2>"$errors"; then
  # Its standard error counts the warnings of headers outside the project; show the rest.
  grep -v -E '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$' "$errors" >&2 || true
  echo "tidy: clang-tidy reports findings in the product sources (above)" >&2
  exit 1
fi
echo "tidy: ok ($(printf '%s\n' $sources | wc -l | tr -d ' ') sources)"

#!/usr/bin/env bash
# Fails on library features that Apple's libc++ lacks with a macOS 10.12 deployment target, on a
# source that is not formatted as .clang-format says, and on project text that names the documents
# the project was written from.
set -uo pipefail
cd "$(dirname "$0")/.."

# Build folders are not the project's text: build/, and any other folder a plain configure made
# (cmake -B <folder>), known by its CMakeCache.txt.
build_dirs=$(git ls-files -o --exclude-standard -- '*CMakeCache.txt' | sed -n 's|CMakeCache.txt$||p')
project_files() {
  git ls-files -co --exclude-standard -- "$@" |
    awk -v dirs="build/ $build_dirs" 'BEGIN { n = split(dirs, d, " ") }
      { for (i = 1; i <= n; i++) if (index($0, d[i]) == 1) next; print }'
}
sources=$(project_files '*.h' '*.hpp' '*.cpp' '*.cc' '*.mm')
status=0

check() {
  local message=$1 pattern=$2
  local hits
  # shellcheck disable=SC2086
  hits=$(grep -n -E "$pattern" $sources /dev/null | grep -v 'lint: allow' || true)
  if [ -n "$hits" ]; then
    printf 'lint: %s\n%s\n\n' "$message" "$hits"
    status=1
  fi
}

check "std::optional::value() needs macOS 10.14; test the optional and use *opt" '(\.|->)value\(\)'
check "std::get on a variant needs macOS 10.14; use std::get_if (use .first/.second for pairs)" 'std::get[[:space:]]*<'
check "std::visit needs macOS 10.14; use std::get_if" 'std::visit[[:space:]]*\('
check "std::any_cast needs macOS 10.14" 'std::any_cast'
check "std::filesystem needs macOS 10.15" 'std::filesystem|#include[[:space:]]*<filesystem>'
check "floating-point to_chars/from_chars need macOS 13.3; the JSON writer uses double-conversion" 'std::(to|from)_chars'
check "std::format needs macOS 13.3" 'std::format|#include[[:space:]]*<format>'
check "over-aligned new needs macOS 10.13" 'alignas[[:space:]]*\([[:space:]]*(3[2-9]|[4-9][0-9]|[1-9][0-9]{2,})|align_val_t|aligned_alloc'

# Formatting: every C, C++ and Objective-C++ source as .clang-format gives it. Other versions of
# clang-format lay some constructs out differently, so the check runs with the version the sources
# were formatted with and says so where that is not the one installed.
format_major=14
if command -v clang-format >/dev/null 2>&1; then
  installed_major=$(clang-format --version | sed -n 's/.*version \([0-9][0-9]*\)\..*/\1/p')
  if [ "$installed_major" = "$format_major" ]; then
    formatting=$(project_files '*.h' '*.hpp' '*.c' '*.cpp' '*.cc' '*.mm')
    # shellcheck disable=SC2086
    if ! unformatted=$(clang-format --dry-run --Werror $formatting 2>&1); then
      printf 'lint: not formatted as .clang-format says (clang-format -i <file> mends it):\n%s\n\n' \
        "$(printf '%s\n' "$unformatted" | grep -E '^[^ ].*: (error|warning):' | cut -d: -f1 | sort -u)"
      status=1
    fi
  else
    echo "lint: formatting not checked: clang-format ${installed_major:-?} is installed, the sources are formatted with $format_major"
  fi
else
  echo "lint: formatting not checked: no clang-format"
fi

# The project's text speaks for itself; it does not cite the documents it came from.
words=$(project_files | grep -v -E '\.json$')
# shellcheck disable=SC2086
cites=$(grep -n -I -i -E '\bspec(ification)?s?\b|\bPart [0-9]+\.[0-9]+' $words /dev/null | grep -v '^scripts/lint.sh:' || true)
if [ -n "$cites" ]; then
  printf 'lint: reword these lines as the system'"'"'s own text:\n%s\n\n' "$cites"
  status=1
fi

if [ $status -eq 0 ]; then
  echo "lint: ok"
fi
exit $status

#!/usr/bin/env bash
# Checks a built Mach-O file as a Mac would load it (macOS only; needs Xcode's command-line tools):
#   scripts/macos/check-binary.sh FILE ARCHITECTURE=MINIMUM-MACOS...
# e.g. scripts/macos/check-binary.sh build/product/kiv-computer-use/src/main/kiv-computer-use x86_64=10.12
#      scripts/macos/check-binary.sh build/universal/kiv-computer-use/src/main/kiv-computer-use x86_64=10.12 arm64=11.0
# One argument per architecture, each with the minimum macOS its slice must carry: clang raises an
# arm64 target below 11.0 (the first macOS on arm64) to 11.0, so a universal build for 10.12 holds
# x86_64 at 10.12 and arm64 at 11.0. It asserts:
#   - lipo -archs gives exactly those architectures;
#   - each architecture's minimum macOS (LC_BUILD_VERSION minos, or LC_VERSION_MIN_MACOSX version)
#     is the one given for it;
#   - otool -L lists, for every architecture, only the system's own libraries (/usr/lib/,
#     /System/Library/).
set -euo pipefail
usage() {
  echo "usage: check-binary.sh FILE ARCHITECTURE=MINIMUM-MACOS... (e.g. x86_64=10.12 arm64=11.0)" >&2
  exit 2
}
[ $# -ge 2 ] || usage
file=$1
shift
# The wanted table, as "arch minimum" lines.
want=""
for pair in "$@"; do
  arch=${pair%%=*} min=${pair#*=}
  case "$pair" in *=*) ;; *) usage ;; esac
  case "$arch" in "" | *[!A-Za-z0-9_]*) usage ;; esac
  case "$min" in "" | .* | *. | *..* | *[!0-9.]*) usage ;; esac
  case $'\n'"$want" in *$'\n'"$arch "*) echo "check-binary: $arch is given twice" >&2; exit 2 ;; esac
  want="$want$arch $min"$'\n'
done
[ -e "$file" ] || { echo "check-binary: $file: no such file" >&2; exit 1; }

failed=0
fail() { echo "check-binary: $file: $*" >&2; failed=1; }

archs=$(lipo -archs "$file")
sorted() { tr ', ' '\n\n' | sed '/^$/d' | sort | tr '\n' ' '; }
want_archs=$(awk '{ print $1 }' <<<"$want" | sorted)
[ "$(sorted <<<"$archs")" = "$want_archs" ] || fail "architectures '$archs', expected '${want_archs% }'"

summary=""
for arch in $archs; do
  want_min=$(awk -v a="$arch" '$1 == a { print $2 }' <<<"$want")
  # The load command, then its fields; minos (LC_BUILD_VERSION) or version (LC_VERSION_MIN_MACOSX).
  min=$(otool -arch "$arch" -l "$file" | awk '
    /^Load command/ { inside = 0 }
    /cmd LC_BUILD_VERSION$|cmd LC_VERSION_MIN_MACOSX$/ { inside = 1; next }
    inside && /^ *(minos|version) / { print $2; exit }')
  echo "$arch: minimum macOS ${min:-unknown}"
  summary="$summary, $arch macOS ${min:-unknown}"
  [ -z "$want_min" ] || [ "$min" = "$want_min" ] || fail "$arch: minimum macOS '${min:-none}', expected $want_min"

  # otool -L heads the list with a line naming the file, ending in ":".
  while read -r library _; do
    case "$library" in
      /usr/lib/* | /System/Library/*) echo "$arch: loads $library" ;;
      *) fail "$arch: loads $library, which is not part of macOS" ;;
    esac
  done < <(otool -arch "$arch" -L "$file" | grep -v ':$' | sort -u)
done

[ $failed -eq 0 ] || exit 1
echo "check-binary: $file: ok (${summary#, }; system libraries only)"

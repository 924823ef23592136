#!/usr/bin/env bash
# Checks a built Mach-O file as a Mac would load it (macOS only; needs Xcode's command-line tools):
#   scripts/macos/check-binary.sh FILE MINIMUM-MACOS ARCHITECTURES
# e.g. scripts/macos/check-binary.sh build/product/kiv-computer-use/src/main/kiv-computer-use 10.12 x86_64
# ARCHITECTURES is comma-separated ("x86_64,arm64" for a universal build). It asserts:
#   - lipo -archs gives exactly those architectures;
#   - every architecture's minimum macOS (LC_BUILD_VERSION minos, or LC_VERSION_MIN_MACOSX) is MINIMUM-MACOS;
#   - otool -L lists only the system's own libraries (/usr/lib/, /System/Library/).
set -euo pipefail
file=$1 want_min=$2 want_archs=$3
failed=0
fail() { echo "check-binary: $file: $*" >&2; failed=1; }

archs=$(lipo -archs "$file")
sorted() { tr ', ' '\n\n' | sed '/^$/d' | sort | tr '\n' ' '; }
[ "$(sorted <<<"$archs")" = "$(sorted <<<"$want_archs")" ] || fail "architectures '$archs', expected '$want_archs'"

for arch in $archs; do
  # The load command, then its fields; minos (LC_BUILD_VERSION) or version (LC_VERSION_MIN_MACOSX).
  min=$(otool -arch "$arch" -l "$file" | awk '
    /cmd LC_BUILD_VERSION|cmd LC_VERSION_MIN_MACOSX/ { inside = 1; next }
    inside && /^ *(minos|version) / { print $2; exit }
    /^Load command/ { inside = 0 }')
  echo "$arch: minimum macOS ${min:-unknown}"
  [ "$min" = "$want_min" ] || fail "$arch: minimum macOS '${min:-none}', expected $want_min"
done

# otool -L heads each architecture's list with a line naming the file, ending in ":".
while read -r library _; do
  case "$library" in
    /usr/lib/*|/System/Library/*) echo "loads $library" ;;
    *) fail "loads $library, which is not part of macOS" ;;
  esac
done < <(otool -L "$file" | grep -v ':$' | sort -u)

[ $failed -eq 0 ] || exit 1
echo "check-binary: $file: ok ($archs, macOS $want_min, system libraries only)"

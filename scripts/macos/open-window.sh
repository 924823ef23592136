#!/usr/bin/env bash
# Starts an application and prints "<pid> <window number>" of its first window on screen, waiting
# up to 60 s for one to appear (macOS only):
#   scripts/macos/open-window.sh APPLICATION
set -euo pipefail
cd "$(dirname "$0")/../.."
app=$1
open -a "$app"
for _ in $(seq 1 60); do
  read -r pid window _ < <(swift scripts/macos/list-windows.swift "$app" | head -n 1) || true
  if [ -n "${window:-}" ]; then
    echo "$pid $window"
    exit 0
  fi
  sleep 1
done
echo "open-window: no window of $app appeared" >&2
exit 1

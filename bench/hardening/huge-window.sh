#!/bin/sh
# The Finder of BUILD (a build folder) asked for a 20000 x 20000 window by
# SENDER, a desktop command that still sends such bounds (one built before
# the command learnt to refuse them; the Finder never relies on the command).
# Prints the bounds the Finder kept, the time of the write and of a
# screenshot (for which the Finder draws the window), and the Finder's peak
# memory before and after.
#
#   bench/hardening/huge-window.sh BUILD SENDER
set -eu
if [ $# -ne 2 ]; then
    echo "usage: $0 BUILD SENDER" >&2
    exit 2
fi
build=$(cd "$1" && pwd)
sender=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
"$build/bin/desktop" run --screens 1440x900 --home "$home" -- sh -c '
  S=$0
  $S finder open "$HOME" >/dev/null
  pid=$($S ps --json | python3 -c "import json, sys; print([p[\"pid\"] for p in json.load(sys.stdin) if p.get(\"bundleIdentifier\") == \"com.apple.finder\"][0])")
  peak() { awk "/^VmHWM:/ { print \$2 }" /proc/$pid/status; }
  before=$(peak)
  t0=$(date +%s%N)
  $S finder set --bounds 0,0,20000,20000
  t1=$(date +%s%N)
  $S screenshot "$HOME/desktop.png"
  t2=$(date +%s%N)
  bounds=$($S finder windows | tr -d " \n" | grep -o "\"bounds\":\[[^]]*\]")
  echo "$bounds; write $(( (t1 - t0) / 1000000 )) ms, screenshot $(( (t2 - t1) / 1000000 )) ms; peak $before KiB before, $(peak) KiB after"
' "$sender"

#!/bin/sh
# The Finder of BUILD (a build folder) asked for COUNT windows (default 16),
# each on a folder of its own and each then set to BOUNDS (default the
# largest window, 0,0,8192,8192; "-" leaves each window its own size).
# Prints how many windows the Finder kept, how many requests it refused,
# the time the whole took, and the Finder's peak memory before and after.
#
#   bench/hardening/many-windows.sh BUILD [COUNT [BOUNDS]]
set -eu
if [ $# -lt 1 ] || [ $# -gt 3 ]; then
    echo "usage: $0 BUILD [COUNT [BOUNDS]]" >&2
    exit 2
fi
build=$(cd "$1" && pwd)
count=${2:-16}
bounds=${3:-0,0,8192,8192}
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
"$build/bin/desktop" run --screens 1440x900 --home "$home" -- sh -c '
  count=$0 S=$1 bounds=$2
  pid=$($S ps --json | python3 -c "import json, sys; print([p[\"pid\"] for p in json.load(sys.stdin) if p.get(\"bundleIdentifier\") == \"com.apple.finder\"][0])")
  peak() { awk "/^VmHWM:/ { print \$2 }" /proc/$pid/status; }
  before=$(peak)
  refused=0
  t0=$(date +%s%N)
  i=0
  while [ $i -lt "$count" ]; do
    mkdir "$HOME/folder $i"
    if $S finder open "$HOME/folder $i" >/dev/null 2>&1; then
      [ "$bounds" = - ] || $S finder set --bounds "$bounds" >/dev/null 2>&1 || refused=$((refused + 1))
    else
      refused=$((refused + 1))
    fi
    i=$((i + 1))
  done
  t1=$(date +%s%N)
  kept=$($S finder windows | python3 -c "import json, sys; print(len(json.load(sys.stdin)))")
  echo "$kept windows kept, $refused requests refused, $(( (t1 - t0) / 1000000 )) ms; peak $before KiB before, $(peak) KiB after"
' "$count" "$build/bin/desktop" "$bounds"

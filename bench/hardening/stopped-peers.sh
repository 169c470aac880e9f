#!/bin/sh
# Whole-process times of the desktop command of BUILD (a build folder)
# against stopped applications: `desktop finder wait --timeout 2` with the
# Finder stopped, and `desktop screenshot` with the Finder and three copies
# of Echo GUI stopped. Before each command waited one time-out per look or
# per application: a minute, and 10 s each.
#
#   bench/hardening/stopped-peers.sh BUILD
set -eu
if [ $# -ne 1 ]; then
    echo "usage: $0 BUILD" >&2
    exit 2
fi
build=$(cd "$1" && pwd)
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
"$build/bin/desktop" run --screens 1440x900 --home "$home" -- sh -c '
  B=$0
  D=$B/bin/desktop
  $D finder open "$HOME" >/dev/null
  for i in 1 2 3; do $D launch --new "$B/tests/apps/Echo GUI.app" >/dev/null; done
  pids=$($D ps --json | python3 -c "import json, sys; print(\" \".join(str(p[\"pid\"]) for p in json.load(sys.stdin) if p.get(\"bundleIdentifier\") in (\"com.apple.finder\", \"org.frestle.test.echo-gui\")))")
  kill -STOP $pids
  t0=$(date +%s%N)
  $D finder wait --windows 3 --timeout 2 2>/dev/null || true
  t1=$(date +%s%N)
  $D screenshot "$HOME/desktop.png"
  t2=$(date +%s%N)
  kill -CONT $pids
  echo "finder wait --timeout 2: $(( (t1 - t0) / 1000000 )) ms; screenshot with 4 stopped applications: $(( (t2 - t1) / 1000000 )) ms"
' "$build"

#!/usr/bin/env bash
# Runs bench_index as an ordinary user (nobody, 65534), as a desktop's
# service runs: the inotify budget is that user's, and the kernel grants no
# mark on a whole file system without privilege. The benchmark runs with a
# home, temporary and runtime folder of its own, all gone afterwards.
#
#   bench/discovery/run-as-user.sh TREE [RUNS] [WATCH_LIMIT]
#
# Run it as root (it becomes that user). The build (BUILD_DIR, default the
# checkout's build/) and every folder of TREE must be open to that user; the
# freshness figures also need TREE writable by it, and are left out if not.
# The figures are bench_index's: build/bench/bench_index --help.
set -euo pipefail

readonly user=65534 group=65534

if [[ $# -lt 1 || $# -gt 3 ]]; then
  echo "usage: $0 TREE [RUNS] [WATCH_LIMIT]" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath -m "${BUILD_DIR:-$here/../../build}")
bench=$build/bench/bench_index
if [[ $(id -u) -ne 0 ]]; then
  echo "Run this as root, so that it can become uid $user; as yourself, run $bench TREE directly." >&2
  exit 2
fi
if [[ ! -x $bench ]]; then
  echo "Build the benchmark first: cmake --build $build --target bench_index" >&2
  exit 2
fi
if ! tree=$(realpath -e "$1" 2>/dev/null) || [[ ! -f $tree.manifest.json ]]; then
  echo "No tree with a manifest at $1: make one with python3 $here/gen_tree.py TREE" >&2
  exit 2
fi

closed=
as_user=(setpriv --reuid="$user" --regid="$group" --clear-groups --no-new-privs)

# bench_index starts the service and the query from the build.
for program in "$bench" "$build/bench/bench_discovery" "$build/bin/mdindex"; do
  if ! "${as_user[@]}" test -x "$program"; then
    echo "uid $user cannot run $program: a folder above the build is closed to other users (a checkout" >&2
    echo "in /root, say). Open the folders above it to others (chmod o+x), or build in a folder every" >&2
    echo "user may enter and point BUILD_DIR at it." >&2
    exit 1
  fi
done

# Every folder of the tree, readable and open to that user (the index holds
# folders only, so files may stay closed).
if ! "${as_user[@]}" test -r "$tree.manifest.json" \
  || ! closed=$("${as_user[@]}" find "$tree" -type d \( ! -readable -o ! -executable \) -print -quit 2>/dev/null) \
  || [[ -n $closed ]]; then
  echo "uid $user cannot read all of $tree${closed:+ (first: $closed)} or its manifest: open them to" >&2
  echo "others (chmod -R o+rX $tree $tree.manifest.json, and each folder above it o+x), or make the tree" >&2
  echo "as that user." >&2
  exit 1
fi
if ! "${as_user[@]}" test -w "$tree"; then
  echo "uid $user cannot write in $tree: the freshness figures will be left out. For them, hand it the"
  echo "tree for the run (chown -R $user:$group $tree, and back afterwards)."
fi

source "$here/../../tools/unprivileged-place.sh"
make_unprivileged_place "$user" "$group" frestle-bench
run_in_place "$bench" "$tree" "${@:2}"

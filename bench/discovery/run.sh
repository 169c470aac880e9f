#!/usr/bin/env bash
# The discovery scan against GNU find on one tree of about a million entries.
#
# usage: bench/discovery/run.sh TREE [RUNS]
#
# Makes TREE with gen_tree.py when it is missing (about 20 s; its manifest goes
# to TREE.manifest.json), then, with a warm cache, runs bench_discovery and
# `find TREE -name Frestle.app -type d` once each to warm up and RUNS times
# (default 7) alternately, and reports the medians of their whole-process wall
# times and their ratio (goal: at most 0.35). Both must find exactly the
# bundles the manifest planted. A benchmark only reports: the goal not being
# met is no failure; results that disagree are.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
tree=${1:?usage: run.sh TREE [RUNS]}
runs=${2:-7}
build=${BUILD_DIR:-$here/../../build}
bench=$build/bench/bench_discovery

[[ -x $bench ]] || { echo "build bench_discovery first: cmake --build $build" >&2; exit 2; }
tree=$(realpath -m "$tree")
if [[ ! -d $tree ]]; then
  echo "Making $tree ..."
  python3 "$here/gen_tree.py" "$tree" 1000000
fi

exec python3 - "$bench" "$tree" "$runs" <<'PYTHON'
import json, re, statistics, subprocess, sys, time

bench, tree, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])

def timed(command):
    start = time.perf_counter()
    done = subprocess.run(command, capture_output=True, text=True, check=True)
    return time.perf_counter() - start, done

def ours():
    seconds, done = timed([bench, tree])
    figures = dict(line.split(" ", 1) for line in done.stderr.splitlines() if " " in line)
    return seconds, set(done.stdout.splitlines()), figures

def find():
    seconds, done = timed(["find", tree, "-name", "Frestle.app", "-type", "d"])
    return seconds, set(done.stdout.splitlines())

ours(); find()  # warm the cache
our_times, find_times, gathering, first = [], [], [], []
our_sets, find_sets = [], []
for _ in range(runs):
    seconds, our_paths, figures = ours()
    our_times.append(seconds)
    our_sets.append(our_paths)
    gathering.append(float(figures["gathering_seconds"]))
    first.append((float(figures["first_progress_seconds"]), int(figures["first_progress_results"])))
    seconds, find_paths = find()
    find_times.append(seconds)
    find_sets.append(find_paths)

with open(tree + ".manifest.json") as f:
    manifest = json.load(f)
planted = {p["path"] for p in manifest["planted"]}
counts = manifest["counts"]

def identifier(bundle):
    try:
        with open(bundle + "/Contents/Info.plist", encoding="utf-8") as f:
            m = re.search(r"<key>CFBundleIdentifier</key>\s*<string>([^<]*)</string>", f.read())
        return m.group(1) if m else None
    except OSError:
        return None

ours_median, find_median = statistics.median(our_times), statistics.median(find_times)
first_median = statistics.median(t for t, _ in first)
print(f"tree: {tree} ({counts['total']} entries: {counts['dirs']} folders, "
      f"{counts['files']} files, {counts['links']} links)")
print(f"runs: {runs} alternating, after one warm-up run of each")
print(f"bench_discovery: median {ours_median:.3f} s whole process "
      f"(gathering {statistics.median(gathering):.3f} s), {len(our_paths)} results")
print(f"find:            median {find_median:.3f} s whole process, {len(find_paths)} results")
print(f"ratio: {ours_median / find_median:.2f} (goal: at most 0.35)")
print(f"first progress notification: median {first_median:.3f} s after the start, "
      f"carrying {min(n for _, n in first)}-{max(n for _, n in first)} results")
frestle = sum(identifier(p) == "com.quillfen.frestle" for p in our_paths)
print(f"Frestle by bundle identifier: {frestle} of {len(our_paths)}")

ok = True
for name, sets in (("bench_discovery", our_sets), ("find", find_sets)):
    for paths in sets:
        if paths != planted:
            ok = False
            print(f"MISMATCH: {name} missed {sorted(planted - paths)}, extra {sorted(paths - planted)}")
if ok:
    print(f"results: both found exactly the {len(planted)} planted bundles in every run")
sys.exit(0 if ok else 1)
PYTHON

#!/usr/bin/env bash
# The demo's steps, run inside a private desktop (`desktop run`, which starts
# the Finder): a Finder window on a folder of a few files, set up unlike a new
# window, Frestle put in its toolbar and clicked; then both windows as a table
# and a screenshot. Run from the top of the source tree: `make demo`.
set -euo pipefail

build=${BUILD_DIR:-build}
desktop="$build/bin/desktop"
shot="$build/demo/desktop.png"

folder="$HOME/Frestle Demo"
mkdir -p "$folder"
for file in Notes.txt Budget.csv Photo.png Readme.md; do
  echo "$file" > "$folder/$file"
done

"$desktop" finder open "$folder"
"$desktop" finder set --view clvw --sidebar 180 --bounds 120,100,520,700
"$desktop" finder toolbar add "$build/Applications/Frestle.app"
"$desktop" finder click Frestle

# The copy is done once it shows the folder: its target is written last.
copied='length == 2 and .[0].target == .[1].target'
for _ in $(seq 100); do
  "$desktop" finder windows | jq -e "$copied" >/dev/null && break
  sleep 0.1
done

echo "Finder windows, front first:"
"$desktop" finder windows | jq -r '
  ["index", "view", "toolbar", "sidebar", "bounds (t,l,b,r)", "target"],
  (.[] | [.index, .view, .toolbarVisible, .sidebarWidth, (.bounds | map(tostring) | join(",")), .target])
  | map(tostring) | join("\t")' | column -t -s $'\t'
"$desktop" finder windows | jq -e "$copied" >/dev/null || { echo "Frestle made no copy" >&2; exit 1; }

mkdir -p "$(dirname "$shot")"
"$desktop" screenshot "$shot"
echo "Screenshot: $shot"

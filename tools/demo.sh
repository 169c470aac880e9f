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
"$desktop" finder set --view column --sidebar 180 --bounds 120,100,520,700
"$desktop" finder toolbar add "$build/Applications/Frestle.app"
"$desktop" finder click Frestle

"$desktop" finder wait --windows 2 --timeout 10

echo "Finder windows, front first:"
"$desktop" finder windows | jq -r '
  ["index", "view", "toolbar", "sidebar", "bounds (t,l,b,r)", "target"],
  (.[] | [.index, .view, .toolbarVisible, .sidebarWidth, (.bounds | map(tostring) | join(",")), .target])
  | map(tostring) | join("\t")' | column -t -s $'\t'
"$desktop" finder windows | jq -e '.[0].target == .[1].target' >/dev/null || { echo "Frestle made no copy" >&2; exit 1; }

mkdir -p "$(dirname "$shot")"
"$desktop" screenshot "$shot"
echo "Screenshot: $shot"

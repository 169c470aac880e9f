#!/usr/bin/env bash
# The picture of Frestle Manager in the documentation, made the way a user
# would see it: a private desktop with a home of its own, four copies of
# Frestle (one running, one in the Finder's toolbar, one made the login item
# and then deleted), Frestle Manager driven through `desktop ui` with one
# copy selected and the failure of a move to a Trash that cannot take it
# said in the window, and the desktop's screenshot. Run from the top of the
# source tree after a build:
#   tools/manager-screenshot.sh [OUTPUT.png]   (default docs/frestle-manager.png)
set -euo pipefail

build=$(realpath "${BUILD_DIR:-build}")
desktop="$build/bin/desktop"
output=$(realpath -m "${1:-docs/frestle-manager.png}")

# Outside a desktop: start one just for this, and remove its home afterwards.
if [[ -z "${PLATFORM_PRIVATE_SESSION:-}" ]]; then
  home=$(mktemp -d /tmp/frestle-home.XXXXXX)
  trap 'rm -rf "$home"' EXIT
  status=0
  BUILD_DIR="$build" "$desktop" run --screens 940x520 --home "$home" -- "$0" "$output" || status=$?
  exit "$status"
fi

manager="Frestle Manager"
ui() { "$desktop" ui "$manager" "$@"; }

# A copy of the built Frestle with its own version keys.
make_copy() {
  local bundle=$1 short=$2 version=$3
  mkdir -p "$(dirname "$bundle")"
  cp -R "$build/Applications/Frestle.app" "$bundle"
  cat > "$bundle/Contents/Info.plist" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0">
<dict>
	<key>CFBundleExecutable</key>
	<string>Frestle</string>
	<key>CFBundleIconFile</key>
	<string>frestle1</string>
	<key>CFBundleIdentifier</key>
	<string>com.quillfen.frestle</string>
	<key>CFBundleName</key>
	<string>Frestle</string>
	<key>CFBundlePackageType</key>
	<string>APPL</string>
	<key>CFBundleShortVersionString</key>
	<string>$short</string>
	<key>CFBundleVersion</key>
	<string>$version</string>
</dict>
</plist>
EOF
}

installed="$HOME/Applications/Frestle.app"
downloaded="$HOME/Downloads/Frestle 1.1/Frestle.app"
built="$HOME/Projects/build/Frestle.app"
old="$HOME/Desktop/Old/Frestle.app"
make_copy "$installed" 1.2 34
make_copy "$downloaded" 1.1 28
make_copy "$built" 1.3b1 41
make_copy "$old" 1.0 12

"$desktop" launch "$installed" > /dev/null
"$desktop" finder toolbar add "$built"
PLATFORM_METADATA_SCOPE="$HOME" "$desktop" launch "$build/Applications/$manager.app" > /dev/null

# The search ends quickly in a small home; then the window is driven as a user would.
for _ in $(seq 100); do
  ui | jq -e '.[0].elements[] | select(.description == "Search status") | .name | startswith("Searching") | not' > /dev/null && break
  sleep 0.1
done
ui select "$old"
ui click "Frestle > Make Login Item"
ui click "Frestle > Delete Immediately"
# A failure the window says: a Trash whose files folder is a file refuses
# every item, and the Finder says why. Only in a home whose Trash has never
# been used, so that no one's Trash is touched.
trash="$HOME/.local/share/Trash"
if [[ ! -e "$trash/files" ]]; then
  mkdir -p "$trash"
  touch "$trash/files"
  ui select "$downloaded"
  ui click "Frestle > Move to Trash"
  rm "$trash/files"
fi
ui select "$built"

mkdir -p "$(dirname "$output")"
"$desktop" screenshot "$output"
echo "Frestle Manager's window: $output"

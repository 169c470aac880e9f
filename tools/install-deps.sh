#!/usr/bin/env bash
# Installs, with apt-get, whichever of the build's Debian packages are missing;
# does nothing (and needs no network) when all are there.
set -euo pipefail

packages=(
  cmake ninja-build g++ make
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins
  dbus-daemon dbus-bin libdbus-1-dev
  fonts-dejavu-core
  libplist-dev pkg-config
  jq bsdextrautils
  util-linux
  # The accessibility bus a desktop on a display gives screen readers.
  at-spi2-core
  # For the test on a display of its own: an X server, a window manager, a
  # mouse, a screen reader's library and the Trash's own restore.
  xvfb openbox xdotool python3-pyatspi trash-cli
)

exec "$(dirname "$0")/install-packages.sh" "${packages[@]}"

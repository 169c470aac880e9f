#!/usr/bin/env bash
# Installs, with apt-get, the programs bench_index compares the metadata
# service with (plocate and fd), whichever are missing; does nothing (and
# needs no network) when both are there. They serve the benchmark only: no
# part of the desktop uses them.
set -euo pipefail

exec "$(dirname "$0")/../../tools/install-packages.sh" plocate fd-find

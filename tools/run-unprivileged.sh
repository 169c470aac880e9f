#!/usr/bin/env bash
# Runs the cases of a GoogleTest program, each in a process of its own as
# CTest runs them, as an unprivileged user (nobody, 65534), so that the tests
# of permissions meet the checks that root passes: CTest runs it for the
# programs registered with frestle_unprivileged_test (label "unprivileged").
# The program runs from a folder of its own, with its home, temporary and
# runtime folders in it, all gone afterwards: the build folder may be closed
# to other users (a checkout in /root), and /tmp may be closed to their
# writing. So the program is copied there first; it must need nothing else
# of the build.
#
#   tools/run-unprivileged.sh PROGRAM [--gtest_filter=...]
#
# Exit status 77 (a skip) when not run as root: then the ordinary test run
# already meets every permission check.
set -euo pipefail

readonly user=65534 group=65534

if [[ $# -lt 1 ]]; then
  echo "usage: $0 PROGRAM [ARGUMENT...]" >&2
  exit 2
fi
if [[ $(id -u) -ne 0 ]]; then
  echo "Skipped: the tests already run as $(id -un), who meets every permission check."
  exit 77
fi
program=$1
shift

as_user=(setpriv --reuid="$user" --regid="$group" --clear-groups --no-new-privs)

source "$(dirname "$0")/unprivileged-place.sh"
make_unprivileged_place "$user" "$group" frestle-unprivileged
install -m 0755 "$program" "$place/$(basename "$program")"

run() {
  run_in_place QT_QPA_PLATFORM=offscreen "$place/$(basename "$program")" "$@"
}

# Each case in a process of its own, as CTest runs them: a case may change
# the environment (HOME, TMPDIR) for the rest of its process.
cases=$(run --gtest_list_tests "$@" | awk '
  /^[^ ]/ { suite = $1; next }
  /^  [^ ]/ { print suite $1 }')
if [[ -z "$cases" ]]; then
  echo "No test cases in $program $*" >&2
  exit 1
fi
failed=()
while IFS= read -r name; do
  run --gtest_brief=1 --gtest_filter="$name" || failed+=("$name")
done <<<"$cases"
if [[ ${#failed[@]} -gt 0 ]]; then
  printf 'Failed as an unprivileged user: %s\n' "${failed[@]}"
  exit 1
fi

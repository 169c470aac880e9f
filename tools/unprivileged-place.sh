# A folder of an unprivileged user's own, for a run as that user: sourced by
# the scripts that run programs as uid 65534 (as root). It holds a home, a
# temporary and a runtime folder, all the user's; /tmp may be closed to
# others' writing, so the first of $TMPDIR (or /tmp), /var/tmp and /dev/shm
# that the user can write in is taken. Sets `place` and removes it when the
# script exits; exits 1, saying why, when there is none.
#
#   as_user=(setpriv --reuid=USER ...)   # the caller's command that becomes USER
#   make_unprivileged_place USER GROUP NAME
#   run_in_place [NAME=VALUE...] COMMAND [ARGUMENT...]
make_unprivileged_place() {
  local owner=$1 owners_group=$2 name=$3 base candidate
  place=
  for base in "${TMPDIR:-/tmp}" /var/tmp /dev/shm; do
    [[ -d "$base" ]] || continue
    candidate=$(mktemp -d "$base/$name.XXXXXX") || continue
    install -d -m 0700 -o "$owner" -g "$owners_group" "$candidate/home" "$candidate/tmp" "$candidate/runtime"
    chown "$owner:$owners_group" "$candidate"
    chmod 0700 "$candidate"
    if "${as_user[@]}" test -w "$candidate/tmp"; then
      place=$candidate
      break
    fi
    rm -rf "$candidate"
  done
  if [[ -z "$place" ]]; then
    echo "uid $owner can write in none of ${TMPDIR:-/tmp}, /var/tmp and /dev/shm: a folder above them is" >&2
    echo "closed to others. Set TMPDIR to a folder every user may enter." >&2
    exit 1
  fi
  trap 'rm -rf "$place"' EXIT
}

# Runs a command as the user in the place, with a clean environment whose
# home, temporary and runtime folders are the place's, and these settings.
run_in_place() {
  (cd "$place" && "${as_user[@]}" env -i \
    PATH=/usr/local/bin:/usr/bin:/bin \
    LANG=C.UTF-8 \
    HOME="$place/home" \
    TMPDIR="$place/tmp" \
    XDG_RUNTIME_DIR="$place/runtime" \
    "$@")
}

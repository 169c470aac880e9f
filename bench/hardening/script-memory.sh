#!/bin/sh
# Time, peak memory and outcome of scripts that build large texts, run by
# `desktop osascript` of each BUILD (a build folder) in turn, on a private
# desktop: the quoted form of 8 Mi and of 32 Mi quotes, the POSIX path of
# an HFS path of 16 Mi one-letter names, whether 1 Mi "a"s contain "b" and
# 4 Ki "a"s, and a script that holds 32 texts of 64 MiB, under a limit of
# 1.5 GB of address space and without one. Give the build before a change and the one after it to
# compare them in the same go.
#
#   bench/hardening/script-memory.sh BUILD [BUILD...]
set -eu
if [ $# -lt 1 ]; then
    echo "usage: $0 BUILD [BUILD...]" >&2
    exit 2
fi
scripts=$(mktemp -d)
trap 'rm -rf "$scripts"' EXIT
doubled='on doubled(s, n)
if n = 0 then return s
return doubled(s & s, n - 1)
end doubled'
printf '%s\nset s to doubled("'"'"'", 23)\ncount of (quoted form of s)\n' "$doubled" > "$scripts/quotes-8Mi"
printf '%s\nset s to doubled("'"'"'", 25)\ncount of (quoted form of s)\n' "$doubled" > "$scripts/quotes-32Mi"
printf '%s\nset p to doubled("a:", 24)\ncount of (POSIX path of p)\n' "$doubled" > "$scripts/path-16Mi-names"
printf '%s\nset h to doubled("a", 20)\nset n to "b" & doubled("a", 12)\nh contains n\n' "$doubled" > "$scripts/contains-1Mi-4Ki"
{
    printf '%s\nset a to doubled("x", 25)\nset l to {' "$doubled"
    i=1
    while [ $i -le 32 ]; do
        [ $i -gt 1 ] && printf ', '
        printf 'a & "%d"' $i
        i=$((i + 1))
    done
    printf '}\ncount of l\n'
} > "$scripts/texts-32x64MiB"
desktop=$(cd "$1" && pwd)/bin/desktop
for build in "$@"; do
    "$desktop" run -- sh -c '
      D=$1/bin/desktop; cd "$0"
      for run in "quotes-8Mi" "quotes-32Mi" "path-16Mi-names" "contains-1Mi-4Ki" "texts-32x64MiB 1500000000" "texts-32x64MiB"; do
        set -- $run
        limited=${2:+prlimit --as=$2}
        status=0
        /usr/bin/time -f "%e s, peak %M KB" -o time.txt $limited "$D" osascript "$1" > out.txt 2>&1 || status=$?
        echo "$1 ${2:+(address space at most $2) }exit $status: $(head -c 100 out.txt | tr "\n" " ")| $(tail -n 1 time.txt)"
      done
    ' "$scripts" "$(cd "$build" && pwd)" | sed "s|^|$build: |"
done

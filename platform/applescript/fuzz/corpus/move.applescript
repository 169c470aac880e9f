set x to POSIX file "/a/b"
set y to POSIX file "/c/"
tell application "Finder" to set z to move x to y
tell application "Finder" to set r to z as text
POSIX path of r

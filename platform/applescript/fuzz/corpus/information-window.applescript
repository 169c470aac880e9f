tell application "Finder" to activate
set x to POSIX file "/Applications/Frestle.app" as text
tell application "Finder" to open information window of alias x

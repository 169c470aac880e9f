set x to POSIX file "/Users/me/it's \"q\" \\ here"
tell application "Finder" to set y to delete x
tell application "Finder" to set r to y as text
POSIX path of r

tell application "System Preferences"
activate
set current pane to pane "Accounts"
end tell
#pragma once
// The desktop's applications as the Process Manager walks them, as JSON.

#include <QJsonArray>

namespace desktop {

// One object per application, in walk order: "psn" [high, low], "pid",
// "bundleIdentifier", "bundlePath" and "parentPSN" ([high, low]); an entry
// that does not apply is null. An application that ends during the walk is
// left out.
QJsonArray processListJson();

} // namespace desktop

#pragma once
// Showing items through the Finder: revealing one in a Finder window (or,
// when it is gone, opening its nearest visible folder) and opening items as
// a double-click in the Finder does. Each answers by its result alone.

#include <QString>
#include <QVariantList>

namespace TNAppUtils {

// True when the item was selected in a Finder window, or when it does not
// exist and its nearest existing parent folder was opened. A nearest
// existing parent that is invisible ends the walk with false.
bool QFAPathRevealInFinder(const QString &path);

// True when the item (the path standardised) exists and the Finder opened
// it.
bool tnOpenItemWithFinder(const QString &path);

// Each item in turn: a QString is a path, a QUrl counts by its path when it
// is a file URL; anything else (the null object included) is skipped. Paths
// are standardised, then revealed (opened only when they exist). True when
// at least one item succeeded.
bool tnRevealItemsInFinder(const QVariantList &items);
bool tnOpenItemsWithFinder(const QVariantList &items);

} // namespace TNAppUtils

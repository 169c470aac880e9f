#pragma once
// Items as scripts and the workspace send them to applications: "furl"
// descriptors holding a file URL (UTF-8, percent-encoded). Both ends read
// and write them here, so that a name with "%", "#", "?", a line break or
// non-ASCII text arrives as it left.

#include "platform/appleevents/AEDesc.h"

#include <QList>
#include <QString>

#include <optional>

namespace platform {

// The "furl" of a local absolute path; a folder's URL carries no trailing
// separator of its own making (the path decides).
AEDesc fileURLDesc(const QString &path);

// The local path a "furl" names (it need not exist), without a trailing
// separator; nothing for another type, a URL that is not a local file or a
// path that is not absolute.
std::optional<QString> pathOfFileURLDesc(const AEDesc &desc);

// A list of "furl" descriptors.
AEDescList fileURLList(const QList<QString> &paths);

} // namespace platform

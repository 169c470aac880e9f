#pragma once
// Copying an item, a folder with all it holds, to a place where nothing is.
//
// The copy never replaces anything: each file is made with O_EXCL, each
// folder with mkdir, each link with symlinkat, so an item already at the
// target (or one that appears there meanwhile) makes the copy fail. Folders
// are walked through open descriptors, never by their paths again, and a
// symbolic link is copied as a link, never followed. Each copy keeps its
// item's permission bits, modification and access dates and user extended
// attributes (Finder information, resource fork, the kept creation date);
// ownership is the copier's, as when a user copies in the Finder. Sockets,
// devices and FIFOs are refused. A copy that fails is removed again, so a
// failure leaves nothing behind at the target.

#include <QByteArray>
#include <QString>

namespace platform {

// 0 or an errno value (EEXIST when something is at the target); *reason,
// when given, says why in words on failure, naming the item that failed.
int copyItem(const QByteArray &from, const QByteArray &to, QString *reason = nullptr);

} // namespace platform

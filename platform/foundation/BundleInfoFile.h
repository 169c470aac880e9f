#pragma once
// A bundle's Contents/Info.plist as a file, for a caller that rewrites it.
// It is reached from the bundle's folder, one name at a time, without
// following a link: "Contents" and "Info.plist" must be the bundle's own,
// so that a link in their place never leads the rewrite to a file
// elsewhere. Only a regular file of at most kMaxInfoPlistSize bytes is
// read, and it is opened without waiting, so that a FIFO put in its place
// is refused rather than waited on. The new file replaces the old one
// atomically in the same folder, with the old one's permissions.

#include <QByteArray>
#include <QString>

#include <optional>

namespace platform {

// The most an information property list may hold, as bundles read it.
constexpr qsizetype kMaxInfoPlistSize = 1024 * 1024;

// The file's bytes; nothing, with the reason in error, when it cannot be
// read as above.
std::optional<QByteArray> readBundleInfoFile(const QString &bundlePath, QString *error = nullptr);

// Puts bytes in the file's place; false, with the reason in error, when
// that could not be done (the old file is then as it was).
bool replaceBundleInfoFile(const QString &bundlePath, const QByteArray &bytes, QString *error = nullptr);

} // namespace platform

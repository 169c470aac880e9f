#pragma once
// Texts for people and for diagnosis: a byte count as a short size, a
// system error number split into its fields, and the parts of a URL, one by
// one or written to the system log.

#include "platform/foundation/URLByteRanges.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace TNUtils {

// "0 Bytes" up to "1024 Bytes", then whole kilobytes ("1 KB" up to "1024
// KB"), then megabytes, gigabytes and terabytes with one decimal in the
// user's locale ("1.5 MB", "1,5 MB"; no group separators). Each unit is
// taken only when the value in it is above 1, so 1024 bytes are still
// "1024 Bytes". A value halfway between two tenths rounds away from zero.
QString tnFormattedStringWithSize(quint64 size);

// nullopt for 0; otherwise "%08X(sys=%08X sub=%08X code=%08X=%d)" with the
// whole number, its system (bits 26-31), subsystem (bits 14-25), code
// (bits 0-13) and the code in decimal.
std::optional<QString> tnDescriptionOfSystemErrorCode(qint32 error);

// The text of the component (CFURLComponentType, 1 to 12) in the URL's
// bytes, without its separators; nullopt when the URL has none (or the bytes
// are not UTF-8, or the number names no component).
std::optional<QString> tnComponent(const QUrl &url, CFURLComponentType component);

// As tnComponent for a component that is there and not empty, after logging
// "<Label>: \"<component>\" including separators: \"<with separators>\"";
// otherwise logs "<Label>: Not found" and gives nullopt. The log never shows
// the password: it shows "********" in its place, in the password's own line
// and in the net location, user information and resource specifier. The
// value given back is the component itself.
std::optional<QString> tnDisplayComponent(const QUrl &url, CFURLComponentType component);

// Writes the URL's parts to the system log, one line each ("Components for
// url ...", "absoluteString: ...", ... "standardizedURL: ..."). Where the
// URL holds a password, "********" stands in its place; no line is broken
// by a control character in the URL.
void tnDisplayComponents(const QUrl &url);

// What stands in a log for a URL's password.
extern const QString kPasswordMask;

} // namespace TNUtils

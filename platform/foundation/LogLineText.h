#pragma once
// Texts from elsewhere (paths, URLs) put into a log line must not break it
// into two: a reader of the log, or a program that reads it line by line,
// would take the second part for a line of its own.

#include <QString>
#include <QStringView>

namespace platform {

// The text with every control character (C0, DEL, C1) and the Unicode line
// and paragraph separators written as "%XX", the percent-encoding of their
// UTF-8 bytes, as in a URL; a "%" itself stays as it is.
QString singleLineText(QStringView text);

} // namespace platform

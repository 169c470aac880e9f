#pragma once
// Readable Qt values in test failure messages.

#include <QString>
#include <QUrl>

#include <ostream>

inline void PrintTo(const QString &string, std::ostream *out)
{
    *out << '"' << string.toStdString() << '"';
}

inline void PrintTo(const QUrl &url, std::ostream *out)
{
    *out << '<' << url.toString(QUrl::FullyEncoded).toStdString() << '>';
}

#pragma once
// The File Manager's name record, and the one difference between its names
// and POSIX names: ':' and '/' trade places (a POSIX name may hold ':', a
// File Manager name may hold '/').

#include <QString>
#include <QStringView>
#include <QtGlobal>

using UniChar = char16_t;

struct HFSUniStr255 {
    quint16 length = 0;
    UniChar unicode[255] = {};
};

namespace platform {

constexpr qsizetype kHFSNameMaxLength = 255;

constexpr UniChar colonSlashSwapped(UniChar unit)
{
    return unit == u':' ? u'/' : unit == u'/' ? u':' : unit;
}

// The text with every ':' and '/' exchanged, unit by unit.
QString colonsAndSlashesSwapped(QString text);

// The text's UTF-16 units as they are; a text of more than 255 units becomes
// the empty name, since it cannot be stored in part.
void fillHFSUniStr255(QStringView text, HFSUniStr255 &name);

} // namespace platform

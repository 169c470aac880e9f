/*
 * Converts text for File Manager names; swapping ':' and '/' twice gives back the original, so the
 * same call serves both directions.
 */
#include "platform/files/HFSUniStr255.h"

#include <algorithm>

namespace platform {

QString colonsAndSlashesSwapped(QString text)
{
    for (QChar &unit : text)
        unit = QChar(colonSlashSwapped(unit.unicode()));
    return text;
}

void fillHFSUniStr255(QStringView text, HFSUniStr255 &name)
{
    if (text.size() > kHFSNameMaxLength) {
        name.length = 0;
        return;
    }
    std::copy(text.utf16(), text.utf16() + text.size(), name.unicode);
    name.length = quint16(text.size());
}

} // namespace platform

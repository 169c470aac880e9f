/*
 * Converts names by copying UTF-16 units into or out of a counted record and exchanging ':' and
 * '/' unit by unit. Code here that reads a record first checks its count against the limit, so a
 * null record or one with too large a count is never read.
 */
#include "helpers/TNCoreUtils/HFSNames.h"

namespace TNCoreUtils {

namespace {
bool isValidName(const HFSUniStr255 *name)
{
    return name && name->length <= platform::kHFSNameMaxLength;
}

const QChar *unitsOf(const HFSUniStr255 &name)
{
    // The cast relies on QChar and the record's units both being 16 bits wide.
    return reinterpret_cast<const QChar *>(name.unicode);
}
} // namespace

void QFCStringGetHFSUniStr255(const QString &string, HFSUniStr255 *name)
{
    if (name)
        platform::fillHFSUniStr255(string, *name);
}

void QFCPathNameGetHFSUniStr255(const QString &pathName, HFSUniStr255 *name)
{
    QFCStringGetHFSUniStr255(pathName, name);
    QFCHFSUniStr255SwapColonsAndSlashes(name);
}

void QFCHFSUniStr255SwapColonsAndSlashes(HFSUniStr255 *name)
{
    if (!isValidName(name))
        return;
    // Units past the count stay untouched. A name "a:b/c" becomes "a/b:c", and a second call
    // restores it.
    for (quint16 index = 0; index < name->length; ++index)
        name->unicode[index] = platform::colonSlashSwapped(name->unicode[index]);
}

QString QFCStringBySwappingColonsAndSlashes(const QString &string)
{
    return platform::colonsAndSlashesSwapped(string);
}

std::optional<QString> QFCStringWithHFSUniStr255(const HFSUniStr255 *name)
{
    if (!isValidName(name))
        return std::nullopt;
    return QString(unitsOf(*name), name->length);
}

std::optional<QString> QFCStringWithHFSUniStr255NoCopy(const HFSUniStr255 *name)
{
    if (!isValidName(name))
        return std::nullopt;
    return QString::fromRawData(unitsOf(*name), name->length);
}

} // namespace TNCoreUtils

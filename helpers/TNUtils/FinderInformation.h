#pragma once
// The Finder's information about an item: its Finder flags, folder flag,
// custom icon and label, and the number of items in a folder. The item
// itself is asked (a final symbolic link is not followed).

#include "platform/files/IconServices.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <optional>

namespace TNUtils {

// Icon type (its four characters, Mac OS Roman) to that icon's data.
using IconDataDictionary = QMap<QString, QByteArray>;

// True when the Finder flags were read into *flags (which must not be null).
bool tnFinderFlagsOfPath(const QString &path, quint16 *flags);

// Writes the flags' bits that lie in the mask, keeping the others, and
// always clears "has been initialised" (0x0100) so that the Finder takes a
// fresh look at the item. True when written.
bool tnSetFinderFlagsOfPath(const QString &path, quint16 flags, quint16 mask);

// Each out-parameter is optional. True when everything asked for was read;
// then the given ones are written: the Finder flags, whether the item is a
// folder, its icon reference (fetched when asked for and the item has a
// custom icon, or when the label is asked for; otherwise null), and its
// label. On failure nothing is written.
bool tnFinderFlagsOfPathIsFolderCustomIconRef(const QString &path, quint16 *flags, bool *isFolder,
    IconRef *customIconRef, qint16 *labelIndex);

// As above, with the icon turned into its icon data dictionary (nullopt
// when the item has no custom icon).
bool tnFinderFlagsOfPathIsFolderCustomIconData(const QString &path, quint16 *flags, bool *isFolder,
    std::optional<IconDataDictionary> *customIconData, qint16 *labelIndex);

// One entry per icon of the icon's family; nullopt for an icon without one
// (a generic icon) or a damaged family.
std::optional<IconDataDictionary> tnDictionaryWithIconRef(const IconRef &iconRef);

// True when the folder's item count was read into *valence (not null).
bool tnValenceOfPath(const QString &path, quint32 *valence);

} // namespace TNUtils

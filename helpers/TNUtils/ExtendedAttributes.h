#pragma once
// Extended attributes of an item, by their Mac names, and the property lists
// kept in them: one dictionary per application under its bundle identifier.
// A final symbolic link is followed. How the names and values are kept on
// Linux is platform/files/ExtendedAttributes.h.

#include "platform/foundation/PropertyListValue.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace TNUtils {

// Attribute name to its data.
using AttributeDictionary = QMap<QString, QByteArray>;

// The attribute names, in the file system's order; the empty list when
// there are none or the item cannot be asked; nullopt when the list kept
// changing while it was read.
std::optional<QStringList> tnExtendedAttributesKeys(const QString &path);

// The attribute's data; nullopt when it is missing or empty.
std::optional<QByteArray> tnExtendedAttributeDataForKey(const QString &path, const QString &key);

// Writes the data (replacing an earlier value); nullopt data removes the
// attribute. True on success.
bool tnSetExtendedAttributeData(const QString &path, const std::optional<QByteArray> &data, const QString &key);

bool tnRemoveExtendedAttributeForKey(const QString &path, const QString &key);

// Every attribute with data; nullopt when there is none.
std::optional<AttributeDictionary> tnExtendedAttributes(const QString &path);

// Those of the names that have data; nullopt when none has.
std::optional<AttributeDictionary> tnExtendedAttributesForKeys(const QString &path, const QStringList &keys);

// Writes every entry.
void tnSetExtendedAttributes(const QString &path, const AttributeDictionary &attributes);

// The property list in the attribute (binary or XML), its containers
// mutable; nullptr when it is missing or no property list.
platform::PlistRef tnExtendedAttributeDictionaryForKey(const QString &path, const QString &key);

// Stores the property list in binary form; a null one removes the
// attribute. A property list that cannot be written leaves the stored one
// as it was and answers false.
bool tnSetExtendedAttributeDictionary(const QString &path, const platform::PlistRef &propertyList, const QString &key);

// The same under the running application's bundle identifier; nothing is
// read or written when the program is in no bundle with an identifier.
platform::PlistRef tnExtendedAttributeDictionary(const QString &path);
void tnSetExtendedAttributeDictionary(const QString &path, const platform::PlistRef &propertyList);

} // namespace TNUtils

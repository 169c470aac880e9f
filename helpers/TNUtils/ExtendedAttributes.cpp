/*
 * Reads and writes an item's extended attributes as raw bytes under one key, as a dictionary of
 * several keys, or as a property list stored in the bytes of one key. The dictionary and property
 * list functions go through the single-key ones, so an empty value reads as missing for them too.
 * The property list functions that take no key use the main bundle's identifier as the key and
 * touch no attribute when there is none.
 */
#include "helpers/TNUtils/ExtendedAttributes.h"

#include "platform/files/ExtendedAttributes.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/PropertyList.h"

#include <QFile>

#include <cerrno>

namespace TNUtils {

namespace {

QByteArray pathBytes(const QString &path)
{
    return QFile::encodeName(path);
}

std::optional<QString> mainBundleIdentifier()
{
    const std::shared_ptr<NSBundle> bundle = NSBundle::mainBundle();
    const QString identifier = bundle ? bundle->bundleIdentifier() : QString();
    // An empty identifier counts as none, so no attribute is ever addressed by an empty key from
    // here.
    if (identifier.isEmpty())
        return std::nullopt;
    return identifier;
}

} // namespace

std::optional<QStringList> tnExtendedAttributesKeys(const QString &path)
{
    QList<QByteArray> names;
    const int error = platform::listExtendedAttributes(pathBytes(path), platform::FinalLink::Follow, names);
    // Only ERANGE is reported as nullopt; after any other error the result is an empty list, the
    // same as for an item without attributes.
    if (error == ERANGE)
        return std::nullopt;
    QStringList keys;
    if (error == 0) {
        for (const QByteArray &name : names)
            keys.append(QString::fromUtf8(name));
    }
    return keys;
}

std::optional<QByteArray> tnExtendedAttributeDataForKey(const QString &path, const QString &key)
{
    QByteArray value;
    // An attribute that exists with no bytes gives nullopt, just like one that cannot be read.
    if (platform::readExtendedAttribute(pathBytes(path), platform::FinalLink::Follow, key.toUtf8(), value) != 0 || value.isEmpty())
        return std::nullopt;
    return value;
}

bool tnSetExtendedAttributeData(const QString &path, const std::optional<QByteArray> &data, const QString &key)
{
    // No data and empty data differ here: nullopt removes the attribute, while an empty array is
    // written, though tnExtendedAttributeDataForKey then reads it back as missing.
    if (!data)
        return tnRemoveExtendedAttributeForKey(path, key);
    return platform::writeExtendedAttribute(pathBytes(path), platform::FinalLink::Follow, key.toUtf8(), *data) == 0;
}

bool tnRemoveExtendedAttributeForKey(const QString &path, const QString &key)
{
    return platform::removeExtendedAttribute(pathBytes(path), platform::FinalLink::Follow, key.toUtf8()) == 0;
}

std::optional<AttributeDictionary> tnExtendedAttributes(const QString &path)
{
    const std::optional<QStringList> keys = tnExtendedAttributesKeys(path);
    // A failed listing and an item without attributes both end here, so a returned dictionary is
    // never empty.
    if (!keys || keys->isEmpty())
        return std::nullopt;
    return tnExtendedAttributesForKeys(path, *keys);
}

std::optional<AttributeDictionary> tnExtendedAttributesForKeys(const QString &path, const QStringList &keys)
{
    AttributeDictionary attributes;
    // Keys without a readable, non-empty value are left out: of three keys with one missing, the
    // dictionary holds two.
    for (const QString &key : keys) {
        if (const std::optional<QByteArray> data = tnExtendedAttributeDataForKey(path, key))
            attributes.insert(key, *data);
    }
    if (attributes.isEmpty())
        return std::nullopt;
    return attributes;
}

void tnSetExtendedAttributes(const QString &path, const AttributeDictionary &attributes)
{
    // The entries are written one by one and their results are not collected, so a failed one does
    // not stop the rest. Stored attributes whose keys are not in the dictionary stay as they are.
    for (auto entry = attributes.cbegin(); entry != attributes.cend(); ++entry)
        tnSetExtendedAttributeData(path, entry.value(), entry.key());
}

platform::PlistRef tnExtendedAttributeDictionaryForKey(const QString &path, const QString &key)
{
    const std::optional<QByteArray> data = tnExtendedAttributeDataForKey(path, key);
    if (!data)
        return nullptr;
    platform::PlistReadOptions options;
    // Mutable containers let a caller change the property list it gets and store it again.
    options.containers = platform::PlistMutability::Mutable;
    return platform::readPropertyList(*data, options).value;
}

bool tnSetExtendedAttributeDictionary(const QString &path, const platform::PlistRef &propertyList, const QString &key)
{
    // A null property list removes the attribute, in the same way as nullopt does for raw data.
    if (!propertyList)
        return tnRemoveExtendedAttributeForKey(path, key);
    const platform::PlistWriteResult written = platform::writePropertyList(*propertyList, platform::PlistFormat::Binary);
    if (!written)
        return false; // what is stored stays: a failed write must not lose it
    return tnSetExtendedAttributeData(path, written.bytes, key);
}

platform::PlistRef tnExtendedAttributeDictionary(const QString &path)
{
    const std::optional<QString> identifier = mainBundleIdentifier();
    // Without an identifier the result is null, which the caller cannot tell from an item that has
    // no such attribute.
    return identifier ? tnExtendedAttributeDictionaryForKey(path, *identifier) : nullptr;
}

void tnSetExtendedAttributeDictionary(const QString &path, const platform::PlistRef &propertyList)
{
    if (const std::optional<QString> identifier = mainBundleIdentifier())
        tnSetExtendedAttributeDictionary(path, propertyList, *identifier);
}

} // namespace TNUtils

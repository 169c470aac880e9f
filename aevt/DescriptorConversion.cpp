#include "aevt/DescriptorConversion.h"

#include "platform/foundation/SystemLog.h"

#include <QVariantList>
#include <QVariantMap>

namespace TNCoreUtils {

namespace {

// Deep enough for any record a script makes; a descriptor built deeper
// (the wire form allows it) converts to nothing rather than exhausting the
// stack.
constexpr int kMaximumDepth = 256;

std::optional<QVariant> objectOf(const NSAppleEventDescriptorPtr &descriptor, int depth);

QVariantList itemsOf(const NSAppleEventDescriptorPtr &descriptor, int depth)
{
    QVariantList items;
    const qsizetype count = descriptor->numberOfItems();
    for (qsizetype index = 1; index <= count; ++index) {
        if (std::optional<QVariant> item = objectOf(descriptor->descriptorAtIndex(index), depth + 1))
            items.append(*std::move(item));
    }
    return items;
}

// The one shape a record with labels of a script's own arrives in: a single
// entry holding labels and values in turn.
std::optional<QVariant> recordOf(const NSAppleEventDescriptorPtr &descriptor, int depth)
{
    if (descriptor->numberOfItems() != 1)
        return std::nullopt;
    const std::optional<QVariant> value = objectOf(descriptor->descriptorAtIndex(1), depth + 1);
    if (!value || value->typeId() != QMetaType::QVariantList)
        return std::nullopt;
    const QVariantList pairs = value->toList();
    if (pairs.isEmpty() || pairs.size() % 2 != 0)
        return std::nullopt;
    QVariantMap dictionary;
    for (qsizetype k = 0; k < pairs.size(); k += 2) {
        // Labels are texts; a dictionary of ours is keyed by text alone.
        if (pairs[k].typeId() != QMetaType::QString)
            return std::nullopt;
        dictionary.insert(pairs[k].toString(), pairs[k + 1]);
    }
    return dictionary;
}

std::optional<QVariant> objectOf(const NSAppleEventDescriptorPtr &descriptor, int depth)
{
    if (!descriptor || depth > kMaximumDepth)
        return std::nullopt;
    const DescType type = descriptor->descriptorType();
    switch (type) {
    case typeSInt32:
        return QVariant(descriptor->int32Value());
    case typeIEEE64BitFloatingPoint:
        return QVariant(descriptor->stringValue().toDouble());
    case typeTrue:
    case typeFalse:
        return QVariant(descriptor->booleanValue());
    case typeChar:
    case typeUnicodeText:
    case typeEnumerated:
    case typeType:
        return QVariant(descriptor->stringValue());
    case typeAEList:
    case typeObjectSpecifier:
        return QVariant(itemsOf(descriptor, depth));
    case typeAERecord:
        return recordOf(descriptor, depth);
    case typeNull:
        return QVariant(descriptor->data());
    default:
        NSLog("%s Unknown descriptor type: '%c%c%c%c'", "-[NSAppleEventDescriptor(TNCoreUtils) tnObject]",
              char(type >> 24), char(type >> 16), char(type >> 8), char(type));
        return QVariant(descriptor->data());
    }
}

} // namespace

std::optional<QVariant> tnObject(const NSAppleEventDescriptorPtr &descriptor)
{
    return objectOf(descriptor, 0);
}

} // namespace TNCoreUtils

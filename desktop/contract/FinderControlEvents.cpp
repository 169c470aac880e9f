/*
 * Packs listed windows and toolbar items into Apple event records and unpacks them again. Each
 * record's writer and reader must agree on keywords and types, so a change to one needs the same
 * change in the other. The readers return nothing when a needed field is missing or unreadable,
 * rather than a half-filled value. listOfReply splits a reply's list into separate descriptors,
 * the form in which the readers take a record.
 */
#include "desktop/contract/FinderControlEvents.h"

#include "platform/appkit/WindowSnapshots.h"
#include "platform/appleevents/DescriptorValues.h"
#include "platform/appleevents/NSAppleEventDescriptor.h"

namespace desktop::contract {

namespace {

using platform::entryOf;
using platform::scalarOf;
using platform::valueDesc;

constexpr AEKeyword kIndexKey = fourCharCode("indx");
constexpr AEKeyword kTargetKey = fourCharCode("fvtg");
constexpr AEKeyword kNameKey = fourCharCode("pnam");
constexpr AEKeyword kPathKey = fourCharCode("ppth");
constexpr AEKeyword kIdentifierKey = fourCharCode("iden");

AEDesc textDesc(const QString &text)
{
    return NSAppleEventDescriptor::descriptorWithString(text)->aeDesc();
}

// Text that is present but empty comes back as an empty string; only a missing or unconvertible
// entry gives nothing.
std::optional<QString> textOf(const AEDesc &record, AEKeyword keyword)
{
    AEDesc text;
    if (AEGetParamDesc(record, keyword, typeUnicodeText, text) != noErr)
        return std::nullopt;
    return NSAppleEventDescriptor::initWithAEDescNoCopy(std::move(text))->stringValue();
}

// Gives nothing both when the entry is absent and when it cannot be read as the type, so callers
// need a single test.
template <typename Value>
std::optional<Value> scalarEntry(const AEDesc &record, AEKeyword keyword, DescType type)
{
    const std::optional<AEDesc> value = entryOf(record, keyword);
    return value ? scalarOf<Value>(*value, type) : std::nullopt;
}

} // namespace

AppleEvent standInEvent(const ProcessSerialNumber &target, AEEventID eventID)
{
    return platform::eventTo(target, platform::kStandInEventClass, eventID);
}

AEDesc windowRecord(const ListedWindow &window)
{
    AERecord record;
    AECreateList(true, record);
    AEPutParamDesc(record, kIndexKey, valueDesc(typeSInt32, window.index));
    AEPutParamDesc(record, kTargetKey, textDesc(window.properties.target));
    // The result is dereferenced at once, so only properties for which propertyReplyDesc gives a
    // descriptor belong in this list. listedWindowOfRecord requires all four.
    for (const DescType property : {pView, pToolbarVisible, pSidebarWidth, pBounds})
        AEPutParamDesc(record, property, *propertyReplyDesc(window.properties, property));
    return record;
}

std::optional<ListedWindow> listedWindowOfRecord(const AEDesc &record)
{
    const std::optional<qint32> index = scalarEntry<qint32>(record, kIndexKey, typeSInt32);
    const std::optional<QString> target = textOf(record, kTargetKey);
    const std::optional<FourCharCode> view = scalarEntry<FourCharCode>(record, pView, typeEnumerated);
    const std::optional<quint8> toolbar = scalarEntry<quint8>(record, pToolbarVisible, typeBoolean);
    const std::optional<qint32> sidebar = scalarEntry<qint32>(record, pSidebarWidth, typeSInt32);
    const std::optional<AEDesc> boundsDesc = entryOf(record, pBounds);
    const std::optional<QDRect> bounds = boundsDesc ? platform::qdRectOfDesc(*boundsDesc) : std::nullopt;
    // These test presence, not value: an index of 0 or a hidden toolbar passes, while one missing
    // field rejects the whole window.
    if (!index || !target || !view || !toolbar || !sidebar || !bounds)
        return std::nullopt;
    return ListedWindow{*index, {*target, *view, *toolbar != 0, *sidebar, *bounds}};
}

AEDesc toolbarItemRecord(const ToolbarItem &item)
{
    AERecord record;
    AECreateList(true, record);
    // An item is known either by its identifier or by name and path, never both in one record. The
    // reader relies on this and looks for the identifier first.
    if (!item.identifier.isEmpty()) {
        AEPutParamDesc(record, kIdentifierKey, textDesc(item.identifier));
        return record;
    }
    AEPutParamDesc(record, kNameKey, textDesc(item.name));
    AEPutParamDesc(record, kPathKey, textDesc(item.path));
    return record;
}

std::optional<ToolbarItem> toolbarItemOfRecord(const AEDesc &record)
{
    if (const std::optional<QString> identifier = textOf(record, kIdentifierKey))
        return ToolbarItem{*identifier, {}, {}};
    const std::optional<QString> name = textOf(record, kNameKey);
    const std::optional<QString> path = textOf(record, kPathKey);
    if (!name || !path)
        return std::nullopt;
    return ToolbarItem{{}, *path, *name};
}

// An empty list is a valid answer and differs from nothing, which means that the reply held no
// readable list.
std::optional<QList<AEDesc>> listOfReply(const AppleEvent &reply)
{
    AEDesc list;
    qsizetype count = 0;
    if (AEGetParamDesc(reply, keyDirectObject, typeAEList, list) != noErr || AECountItems(list, count) != noErr)
        return std::nullopt;
    QList<AEDesc> items;
    // Apple event lists count from 1, so three items are read as 1, 2 and 3. One unreadable item
    // fails the whole list instead of leaving a silent gap.
    for (qsizetype i = 1; i <= count; ++i) {
        AEDesc item;
        if (AEGetNthDesc(list, i, nullptr, item) != noErr)
            return std::nullopt;
        items.append(std::move(item));
    }
    return items;
}

} // namespace desktop::contract

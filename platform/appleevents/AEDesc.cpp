/*
 * Builds, edits and reads descriptor trees, choosing what applies by the kind of content held
 * rather than by the type label. The creation functions pair a label with content, and the later
 * operations test that content and return an error when it is the wrong kind. Records and events
 * share one keyword lookup, and reading a parameter through it ends in AECoerceDesc. Results are
 * copies, so editing one leaves its source tree unchanged, and they are assigned only when the
 * call succeeds.
 */
#include "platform/appleevents/AEDesc.h"

#include "platform/appleevents/AECoercion.h"
#include "platform/appleevents/AEErrors.h"

#include <algorithm>

namespace {

// Both a record and an event's parameters are keyword entries; Desc is AEDesc
// or const AEDesc.
template <typename Desc>
auto keywordEntries(Desc &desc) -> decltype(std::get_if<platform::AEEntries>(&desc.content))
{
    // Testing the content lets a record relabelled "obj " still be read and extended by keyword.
    if (auto *entries = std::get_if<platform::AEEntries>(&desc.content))
        return entries;
    if (auto *event = std::get_if<platform::AEEventContent>(&desc.content))
        return &event->parameters;
    return nullptr;
}

// A template so that a const record yields a const iterator and a mutable one an iterator
// AEPutParamDesc can write through. The search is linear and gives end() when the keyword is
// missing.
template <typename Entries>
auto findEntry(Entries &entries, AEKeyword keyword)
{
    return std::find_if(entries.begin(), entries.end(),
                        [keyword](const AEKeyDesc &entry) { return entry.descKey == keyword; });
}

// Copies the value's bytes in host order, the order in which fourCharText reads them back.
AEDesc scalarDesc(DescType type, const void *value, qsizetype size)
{
    return {type, QByteArray(static_cast<const char *>(value), size)};
}

} // namespace

OSErr AECreateDesc(DescType typeCode, QByteArrayView data, AEDesc &result)
{
    // These labels need structured content; plain bytes under them would make AECountItems or
    // AEGetAttributeDesc fail later.
    if (typeCode == typeAEList || typeCode == typeAERecord || typeCode == typeAppleEvent)
        return errAEWrongDataType;
    result = {typeCode, data.toByteArray()};
    return noErr;
}

OSErr AECreateList(bool isRecord, AEDescList &result)
{
    if (isRecord)
        result = {typeAERecord, platform::AEEntries{}};
    else
        result = {typeAEList, platform::AEItems{}};
    return noErr;
}

OSErr AECreateAppleEvent(AEEventClass eventClass, AEEventID eventID, const AEAddressDesc *target,
                         AEReturnID returnID, AETransactionID transactionID, AppleEvent &result)
{
    platform::AEEventContent event;
    event.eventClass = eventClass;
    event.eventID = eventID;
    // Stored as given: kAutoGenerateReturnID stays -1 in the event.
    event.returnID = returnID;
    event.transactionID = transactionID;
    if (target) {
        const auto *address = std::get_if<QByteArray>(&target->content);
        if (!address)
            return errAEWrongDataType;
        event.addressType = target->descriptorType;
        event.address = *address;
    }
    result = {typeAppleEvent, std::move(event)};
    return noErr;
}

OSErr AEDisposeDesc(AEDesc &desc)
{
    desc = {};
    return noErr;
}

OSErr AECountItems(const AEDescList &list, qsizetype &count)
{
    if (const auto *items = std::get_if<platform::AEItems>(&list.content)) {
        count = qsizetype(items->size());
        return noErr;
    }
    if (const auto *entries = std::get_if<platform::AEEntries>(&list.content)) {
        count = qsizetype(entries->size());
        return noErr;
    }
    return errAEWrongDataType;
}

OSErr AEGetNthDesc(const AEDescList &list, qsizetype index, AEKeyword *keyword, AEDesc &result)
{
    qsizetype count = 0;
    if (const OSErr error = AECountItems(list, count))
        return error;
    // Indexes start at 1: with three items, index 3 reads element 2 and index 4 fails. An empty
    // list rejects every index.
    if (index < 1 || index > count)
        return errAEIllegalIndex;
    if (const auto *items = std::get_if<platform::AEItems>(&list.content)) {
        if (keyword)
            *keyword = typeWildCard;
        result = (*items)[index - 1];
    } else {
        // std::get cannot throw here, since AECountItems has already failed for content that is
        // neither items nor entries.
        const AEKeyDesc &entry = std::get<platform::AEEntries>(list.content)[index - 1];
        if (keyword)
            *keyword = entry.descKey;
        result = entry.descContent;
    }
    return noErr;
}

OSErr AEPutDesc(AEDescList &list, qsizetype index, const AEDesc &desc)
{
    auto *items = std::get_if<platform::AEItems>(&list.content);
    // Records are refused as well, because an entry needs a keyword; AEPutParamDesc serves them.
    if (!items)
        return errAEWrongDataType;
    const auto count = qsizetype(items->size());
    // With two items, index 0 or 3 appends, 1 or 2 replaces, and 4 or -1 is errAEIllegalIndex.
    if (index == 0 || index == count + 1)
        items->push_back(desc);
    else if (index >= 1 && index <= count)
        (*items)[index - 1] = desc;
    else
        return errAEIllegalIndex;
    return noErr;
}

OSErr AEPutParamDesc(AERecord &record, AEKeyword keyword, const AEDesc &desc)
{
    platform::AEEntries *entries = keywordEntries(record);
    if (!entries)
        return errAEWrongDataType;
    const auto existing = findEntry(*entries, keyword);
    if (existing != entries->end())
        existing->descContent = desc;
    else
        entries->push_back({keyword, desc});
    return noErr;
}

OSErr AEGetParamDesc(const AERecord &record, AEKeyword keyword, DescType desiredType,
                     AEDesc &result)
{
    const platform::AEEntries *entries = keywordEntries(record);
    if (!entries)
        return errAEWrongDataType;
    const auto found = findEntry(*entries, keyword);
    if (found == entries->end())
        return errAEDescNotFound;
    // A value that exists but cannot be converted gives errAECoercionFail, which callers can tell
    // from errAEDescNotFound.
    return AECoerceDesc(found->descContent, desiredType, result);
}

OSErr AEGetAttributeDesc(const AppleEvent &event, AEKeyword keyword, AEDesc &result)
{
    const auto *content = std::get_if<platform::AEEventContent>(&event.content);
    if (!content)
        return errAENotAppleEvent;
    // Attributes are fields of the event content, apart from its parameters, so AEPutParamDesc
    // never changes what is returned here.
    switch (keyword) {
    case keyAddressAttr:
        result = {content->addressType, content->address};
        return noErr;
    case keyEventClassAttr:
        // Labelled typeType, so AECoerceDesc can turn the code into its four characters of text.
        result = scalarDesc(typeType, &content->eventClass, sizeof content->eventClass);
        return noErr;
    case keyEventIDAttr:
        result = scalarDesc(typeType, &content->eventID, sizeof content->eventID);
        return noErr;
    case keyReturnIDAttr:
        result = scalarDesc(typeSInt16, &content->returnID, sizeof content->returnID);
        return noErr;
    case keyTransactionIDAttr:
        result = scalarDesc(typeSInt32, &content->transactionID, sizeof content->transactionID);
        return noErr;
    default:
        return errAEDescNotFound;
    }
}

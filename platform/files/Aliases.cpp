/*
 * Makes aliases from file references and resolves them back to objects. FSNewAlias takes a
 * snapshot of the resolved object's identity, type and path, and storeRecord encodes it into the
 * handle. FSResolveAlias decodes those bytes, has findAliasedItem look the object up, and compares
 * what was found with the record to decide whether the handle must be rewritten. Nothing is kept
 * between calls: the bytes in the handle are the only state.
 */
#include "platform/files/Aliases.h"

#include "platform/files/AliasRecord.h"
#include "platform/files/FileManagerErrors.h"
#include "platform/files/ItemLocator.h"
#include "platform/files/ReferenceTable.h"

#include <cstring>
#include <fcntl.h>

using platform::AliasRecord;
using platform::ReferencedItem;

namespace {
OSErr storeRecord(const AliasRecord &record, AliasHandle &alias)
{
    const std::optional<QByteArray> bytes = platform::encodeAliasRecord(record);
    if (!bytes)
        return paramErr;
    // An existing handle is resized and reused, a null one is allocated; either way it has the
    // record's exact size before the copy.
    if (!alias) {
        alias = NewHandle(bytes->size());
        if (!alias)
            return memFullErr;
    } else if (const OSErr error = SetHandleSize(alias, bytes->size()); error != noErr) {
        return error;
    }
    std::memcpy(alias.data(), bytes->constData(), bytes->size());
    return noErr;
}

// The original object, or else an item of its type at its recorded path.
std::optional<ReferencedItem> findAliasedItem(const AliasRecord &record)
{
    // Identity is tried first, so an object that moved wins over another item now at its old path.
    if (const auto located = platform::locateItem(record.path, record.identity))
        return ReferencedItem {located->path, located->status};
    const auto standIn = platform::statusOfItem(AT_FDCWD, record.path.constData(), platform::FinalLink::DoNotFollow);
    if (standIn && standIn->type == record.type)
        return ReferencedItem {record.path, *standIn};
    return std::nullopt;
}
} // namespace

OSErr FSNewAlias(const FSRef &target, AliasHandle &alias)
{
    ReferencedItem item;
    if (const OSErr error = platform::resolveReference(target, item); error != noErr)
        return error;
    // Built in a local handle, so the caller's alias stays as it was when encoding or allocation
    // fails.
    AliasHandle made;
    if (const OSErr error = storeRecord({item.status.identity, item.status.type, item.path}, made); error != noErr)
        return error;
    alias = std::move(made);
    return noErr;
}

OSErr FSNewAliasUnicode(const FSRef &targetParentRef, qsizetype targetNameLength, const UniChar *targetName,
    AliasHandle &alias)
{
    FSRef target;
    if (const OSErr error = FSMakeFSRefUnicode(targetParentRef, targetNameLength, targetName, target); error != noErr)
        return error;
    return FSNewAlias(target, alias);
}

OSErr FSResolveAlias(AliasHandle &alias, FSRef &target, bool &wasChanged)
{
    target = FSRef {};
    wasChanged = false;
    if (!alias)
        return paramErr;
    const std::optional<AliasRecord> record =
        platform::decodeAliasRecord(QByteArrayView(alias.data(), GetHandleSize(alias)));
    if (!record)
        return paramErr;
    const std::optional<ReferencedItem> item = findAliasedItem(*record);
    if (!item)
        return fnfErr;
    const AliasRecord current {item->status.identity, item->status.type, item->path};
    // A difference in identity, type or path counts. After a plain rename only the path differs,
    // and that alone causes a rewrite.
    if (current != *record) {
        if (const OSErr error = storeRecord(current, alias); error != noErr)
            return error;
        wasChanged = true;
    }
    target = platform::referenceToItem(*item);
    return noErr;
}

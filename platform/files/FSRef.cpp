/*
 * Converts between paths and FSRef values and answers catalog queries about a referenced item.
 * Going in, a path, or a parent and a name, becomes the path of one item; itemAt takes its present
 * status and referenceToItem issues the reference. Going out, resolveReference gives the item's
 * path, from which the name, the parent and the catalog fields are obtained.
 */
#include "platform/files/FSRef.h"

#include "platform/files/CanonicalPath.h"
#include "platform/files/CatalogInfo.h"
#include "platform/files/FileManagerErrors.h"
#include "platform/files/ReferenceTable.h"

#include <QFile>

#include <fcntl.h>

using platform::FinalLink;
using platform::ReferencedItem;

namespace {
// The object at a canonical path, as it is now.
std::optional<ReferencedItem> itemAt(const QByteArray &path)
{
    const auto status = platform::statusOfItem(AT_FDCWD, path.constData(), FinalLink::DoNotFollow);
    if (!status)
        return std::nullopt;
    return ReferencedItem {path, *status};
}

// A path that could not be made canonical and an item whose status cannot be taken both end as
// fnfErr. ref is untouched then, so the callers clear it beforehand.
OSErr makeReference(const std::optional<QByteArray> &canonical, FSRef &ref, bool *isDirectory)
{
    const std::optional<ReferencedItem> item = canonical ? itemAt(*canonical) : std::nullopt;
    if (!item)
        return fnfErr;
    ref = platform::referenceToItem(*item);
    if (isDirectory)
        *isDirectory = item->status.type == NSFileType::Directory;
    return noErr;
}
} // namespace

OSStatus FSPathMakeRef(const QString &path, FSRef &ref, bool *isDirectory)
{
    return FSPathMakeRefWithOptions(path, kFSPathMakeRefDefaultOptions, ref, isDirectory);
}

OSStatus FSPathMakeRefWithOptions(const QString &path, OptionBits options, FSRef &ref, bool *isDirectory)
{
    ref = FSRef {};
    if (isDirectory)
        *isDirectory = false;
    const QByteArray encoded = QFile::encodeName(path);
    if (encoded.isEmpty() || encoded.contains('\0'))
        return paramErr;
    const FinalLink finalLink = (options & kFSPathMakeRefDoNotFollowLeafSymlink) ? FinalLink::DoNotFollow : FinalLink::Follow;
    return makeReference(platform::canonicalPath(encoded, finalLink), ref, isDirectory);
}

OSStatus FSRefMakePath(const FSRef &ref, QString &path)
{
    ReferencedItem item;
    if (const OSErr error = platform::resolveReference(ref, item); error != noErr)
        return error;
    path = QFile::decodeName(item.path);
    return noErr;
}

OSErr FSMakeFSRefUnicode(const FSRef &parentRef, qsizetype nameLength, const UniChar *name, FSRef &newRef)
{
    newRef = FSRef {};
    if (nameLength <= 0 || nameLength > platform::kHFSNameMaxLength || !name)
        return paramErr;
    // A File Manager name "a/b" is looked up as "a:b", while "a:b" becomes "a/b" and is refused
    // below. "." and ".." are refused too, since they would name the parent or its own parent
    // instead of a child.
    const QString posixName = platform::colonsAndSlashesSwapped(QString(reinterpret_cast<const QChar *>(name), nameLength));
    // After the exchange a '/' can only have been a ':' of the File Manager
    // name, which no File Manager name holds.
    if (posixName == u"." || posixName == u".." || posixName.contains(u'/') || posixName.contains(QChar(0)))
        return paramErr;
    ReferencedItem parent;
    if (const OSErr error = platform::resolveReference(parentRef, parent); error != noErr)
        return error;
    // A child that is a symbolic link is referenced itself, because itemAt does not follow it.
    return makeReference(platform::childOfPath(parent.path, QFile::encodeName(posixName)), newRef, nullptr);
}

// The three outputs are optional and filled in order, so an error on the parent leaves the catalog
// fields and the name already written.
OSErr FSGetCatalogInfo(const FSRef &ref, FSCatalogInfoBitmap whichInfo, FSCatalogInfo *catalogInfo,
    HFSUniStr255 *outName, FSRef *parentRef)
{
    ReferencedItem item;
    if (const OSErr error = platform::resolveReference(ref, item); error != noErr)
        return error;
    if (catalogInfo && whichInfo != kFSCatInfoNone) {
        if (const OSErr error = platform::readCatalogInfo(item.path, whichInfo, *catalogInfo); error != noErr)
            return error;
    }
    if (outName) {
        const QString posixName = QFile::decodeName(platform::lastComponentOfPath(item.path));
        platform::fillHFSUniStr255(platform::colonsAndSlashesSwapped(posixName), *outName);
    }
    if (parentRef) {
        *parentRef = FSRef {};
        // The root has no parent: its caller gets the empty reference together with noErr.
        if (item.path != "/") {
            const std::optional<ReferencedItem> parent = itemAt(platform::parentOfPath(item.path));
            if (!parent)
                return fnfErr;
            *parentRef = platform::referenceToItem(*parent);
        }
    }
    return noErr;
}

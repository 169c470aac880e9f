/*
 * Makes alias data from an item's parent reference and name, and resolves such data back to a
 * path. Both directions work on an alias handle, which is turned into bytes or built from them at
 * the edge.
 */
#include "helpers/TNUtils/AliasData.h"

#include "helpers/TNCoreUtils/FileReferences.h"
#include "helpers/TNUtils/FileReferences.h"
#include "helpers/TNUtils/Handles.h"
#include "platform/files/Aliases.h"

namespace TNUtils {

std::optional<QByteArray> tnAliasDataOfPath(const QString &path)
{
    FSRef parentRef;
    HFSUniStr255 name;
    if (!QFPathGetParentFSRef(path, &parentRef, &name))
        return std::nullopt;
    AliasHandle alias;
    if (FSNewAliasUnicode(parentRef, name.length, name.unicode, alias) != noErr || !alias)
        return std::nullopt;
    return tnDataWithHandle(alias);
}

std::optional<QString> tnPathOfAliasData(const QByteArray &aliasData)
{
    return tnPathOfAliasDataChangedAlias(aliasData, nullptr);
}

std::optional<QString> tnPathOfAliasDataChangedAlias(const QByteArray &aliasData,
    std::optional<QByteArray> *changedAlias)
{
    // Cleared before any step can fail, so an early return never leaves the caller with a value
    // from a previous call.
    if (changedAlias)
        changedAlias->reset();
    AliasHandle alias = tnCreateHandle(aliasData);
    if (!alias)
        return std::nullopt;
    FSRef target;
    bool wasChanged = false;
    if (FSResolveAlias(alias, target, wasChanged) != noErr)
        return std::nullopt;
    std::optional<QString> path = TNCoreUtils::QFCPathWithFSRef(&target);
    // Resolving may update the alias in its handle, so the new bytes are taken only afterwards,
    // and only when a path was found.
    if (path && wasChanged && changedAlias)
        *changedAlias = tnDataWithHandle(alias);
    return path;
}

} // namespace TNUtils

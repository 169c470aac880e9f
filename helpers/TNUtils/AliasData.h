#pragma once
// Paths to persistent alias data and back. Alias data is the Alias Manager's
// self-contained record of one item: it finds the item again after a rename
// or a move nearby, and tells it from another item that took its old path.

#include <QByteArray>
#include <QString>

#include <optional>

namespace TNUtils {

// Alias data of the item at the path (a final symbolic link is followed, so
// it names the target); nullopt when there is no item or no alias can be
// made of it (the root folder has no parent to name it in).
std::optional<QByteArray> tnAliasDataOfPath(const QString &path);

// tnPathOfAliasDataChangedAlias with no out-parameter.
std::optional<QString> tnPathOfAliasData(const QByteArray &aliasData);

// The path of the item the alias data resolves to, or nullopt. *changedAlias,
// when given, is set to the updated alias data when resolving changed the
// alias (the item was found elsewhere), else to nullopt.
std::optional<QString> tnPathOfAliasDataChangedAlias(const QByteArray &aliasData,
    std::optional<QByteArray> *changedAlias);

} // namespace TNUtils

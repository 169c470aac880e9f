#pragma once
// The index on disk, so that a restarted service checks the folders it knows
// instead of walking them again. One file per search scope, in the user's
// cache folder, replaced whole (written beside and renamed into place), so a
// reader never sees half an index. The file is checked strictly when read: a
// damaged, truncated or foreign one is no index, and the service builds anew.
//
// Layout (integers little-endian): "FRMDIDX1", version (u32), the scope's
// roots and its unentered mount points (each a count, then each a length and
// bytes), the folder count (u64), then each folder, parents before children:
// its parent's number (u32, 0 for a root, folders numbered from 1 in file
// order), its name (u16 length, bytes), its modification time (i64 ns), its
// flags (u8); last a 64-bit FNV-1a sum of everything before it.

#include "desktop/mdindex/FolderIndex.h"
#include "platform/metadata/SearchScope.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace mdindex {

// $XDG_CACHE_HOME/frestle-metadata/folders-<scope>.index
QString indexFilePath(const platform::SearchScope &scope);

QByteArray serializeIndex(const FolderIndex &index, const platform::SearchScope &scope);
// Nothing, with the reason in *error, unless bytes are a whole index of this
// very scope. Watches are not kept: every folder comes back without one.
std::optional<FolderIndex> deserializeIndex(const QByteArray &bytes, const platform::SearchScope &scope,
                                            QString *error);

bool saveIndex(const FolderIndex &index, const platform::SearchScope &scope, const QString &path, QString *error);
std::optional<FolderIndex> loadIndex(const QString &path, const platform::SearchScope &scope, QString *error);

} // namespace mdindex

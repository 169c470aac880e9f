#pragma once
// Memory handles to data blocks and back.

#include "platform/files/Handle.h"

#include <QByteArray>

#include <optional>

namespace TNUtils {

// A copy of the handle's bytes; nullopt for a NULL handle or an empty block.
std::optional<QByteArray> tnDataWithHandle(const Handle &handle);

// A new handle holding a copy of the bytes, owned by the caller; NULL for an
// empty block or when no handle can be allocated.
Handle tnCreateHandle(const QByteArray &data);

} // namespace TNUtils

/*
 * Copies bytes between QByteArray and memory handles in both directions, so that neither side
 * shares storage with the other.
 */
#include "helpers/TNUtils/Handles.h"

#include <cstring>

namespace TNUtils {

std::optional<QByteArray> tnDataWithHandle(const Handle &handle)
{
    if (!handle || GetHandleSize(handle) < 1)
        return std::nullopt;
    return QByteArray(handle.data(), GetHandleSize(handle));
}

Handle tnCreateHandle(const QByteArray &data)
{
    if (data.isEmpty())
        return {};
    Handle handle = NewHandle(data.size());
    // A failed allocation skips the copy, and the null handle goes back to the caller as it is.
    if (handle)
        std::memcpy(handle.data(), data.constData(), data.size());
    return handle;
}

} // namespace TNUtils

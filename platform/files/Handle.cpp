/*
 * Keeps blocks from the C allocator, so that realloc can resize them and the deleter must be free,
 * not delete. The size is stored apart from the block and must change together with it, as
 * GetHandleSize reads nothing else.
 */
#include "platform/files/Handle.h"

#include "platform/files/FileManagerErrors.h"

#include <cstdlib>
#include <cstring>
#include <utility>

void Handle::FreeBytes::operator()(char *bytes) const
{
    std::free(bytes);
}

Handle::Handle(Handle &&other) noexcept
    : m_bytes(std::move(other.m_bytes))
    , m_size(std::exchange(other.m_size, 0))
{
}

Handle &Handle::operator=(Handle &&other) noexcept
{
    // Assigning the pointer frees the block this handle held before.
    m_bytes = std::move(other.m_bytes);
    m_size = std::exchange(other.m_size, 0);
    return *this;
}

Handle NewHandle(qsizetype byteCount)
{
    Handle handle;
    if (byteCount < 0)
        return handle;
    // An empty block is still a block: allocate one byte so that it is not NULL.
    handle.m_bytes.reset(static_cast<char *>(std::calloc(std::max<qsizetype>(byteCount, 1), 1)));
    if (handle.m_bytes)
        handle.m_size = byteCount;
    return handle;
}

qsizetype GetHandleSize(const Handle &handle)
{
    return handle.m_size;
}

OSErr SetHandleSize(Handle &handle, qsizetype byteCount)
{
    if (!handle || byteCount < 0)
        return paramErr;
    char *grown = static_cast<char *>(std::realloc(handle.m_bytes.get(), std::max<qsizetype>(byteCount, 1)));
    // A failed realloc leaves the old block as it was, and the handle still owns it.
    if (!grown)
        return memFullErr;
    (void)handle.m_bytes.release();
    // realloc has already dealt with the old block, so ownership had to be released first; reset
    // would otherwise free it a second time.
    handle.m_bytes.reset(grown);
    // realloc leaves added bytes undefined: growing from 4 to 10 clears bytes 4 to 9.
    if (byteCount > handle.m_size)
        std::memset(grown + handle.m_size, 0, byteCount - handle.m_size);
    handle.m_size = byteCount;
    return noErr;
}

void DisposeHandle(Handle &handle)
{
    handle.m_bytes.reset();
    handle.m_size = 0;
}

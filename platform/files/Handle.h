#pragma once
// Memory Manager handles: a resizable block of bytes owned by whoever holds
// the handle. A default-made handle is NULL; moving hands the block on, and
// the block is freed when its holder disposes of it or goes away.

#include "platform/foundation/MacTypes.h"

#include <memory>

class Handle {
public:
    Handle() = default;
    Handle(Handle &&other) noexcept;
    Handle &operator=(Handle &&other) noexcept;
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    ~Handle() = default;

    explicit operator bool() const { return bool(m_bytes); }
    // The block's bytes; nullptr for a NULL handle.
    char *data() { return m_bytes.get(); }
    const char *data() const { return m_bytes.get(); }

private:
    struct FreeBytes {
        void operator()(char *bytes) const;
    };

    friend Handle NewHandle(qsizetype byteCount);
    friend qsizetype GetHandleSize(const Handle &handle);
    friend OSErr SetHandleSize(Handle &handle, qsizetype byteCount);
    friend void DisposeHandle(Handle &handle);

    std::unique_ptr<char, FreeBytes> m_bytes;
    qsizetype m_size = 0;
};

// A new zero-filled block of byteCount bytes; NULL when byteCount is negative
// or the bytes cannot be allocated.
Handle NewHandle(qsizetype byteCount);

// The block's size in bytes; 0 for a NULL handle.
qsizetype GetHandleSize(const Handle &handle);

// Grows or shrinks the block, keeping its leading bytes and zero-filling new
// ones. paramErr for a NULL handle or a negative size, memFullErr (handle
// unchanged) when the bytes cannot be allocated.
OSErr SetHandleSize(Handle &handle, qsizetype byteCount);

// Frees the block and leaves the handle NULL.
void DisposeHandle(Handle &handle);

#pragma once
// An open file descriptor that closes with its owner, moved and never
// copied: for the walks and writes that go through descriptors rather than
// paths.

#include <unistd.h>

#include <utility>

namespace platform {

class UniqueDescriptor
{
public:
    UniqueDescriptor() = default;
    explicit UniqueDescriptor(int fd)
        : m_fd(fd)
    {
    }
    UniqueDescriptor(UniqueDescriptor &&other) noexcept
        : m_fd(std::exchange(other.m_fd, -1))
    {
    }
    UniqueDescriptor &operator=(UniqueDescriptor &&other) noexcept
    {
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    ~UniqueDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    int get() const { return m_fd; }
    bool isValid() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

} // namespace platform

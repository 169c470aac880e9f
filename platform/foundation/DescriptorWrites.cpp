/*
 * Writes a byte array to a descriptor by calling write again from the first unwritten byte,
 * retrying after EINTR and giving up on any other failure.
 */
#include "platform/foundation/DescriptorWrites.h"

#include <cerrno>
#include <unistd.h>

namespace platform {

bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t count = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        written += count;
    }
    return true;
}

} // namespace platform

#pragma once
// Writing bytes to an open descriptor to the end, through short writes and
// interruptions: what a file of ours (a Trash record, an information
// property list) needs whole or not at all.

#include <QByteArray>

namespace platform {

// True when every byte was written; errno tells why not.
bool writeAll(int fd, const QByteArray &bytes);

} // namespace platform

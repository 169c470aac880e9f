#pragma once
// The 16-bit checksum of a block of bytes: the ones'-complement sum of its
// little-endian 16-bit words (a last odd byte is a word of its own), folded
// and complemented. For blocks up to 64 KiB it is the Internet checksum
// (RFC 1071) over little-endian words; beyond, the 32-bit sum wraps before
// it is folded, as it always has for this checksum.

#include <QByteArray>
#include <QByteArrayView>

namespace TNCoreUtils {

// The checksum, 0 to 0xFFFF.
qint32 tnChecksum(const QByteArray &data);

// The running sum of a checksum over blocks given in order, each of an
// even length but the last; tnChecksumOfSum gives the checksum.
quint32 tnChecksumAdd(quint32 sum, QByteArrayView block);
qint32 tnChecksumOfSum(quint32 sum);

} // namespace TNCoreUtils

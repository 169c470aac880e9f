#include "helpers/TNCoreUtils/Checksums.h"

namespace TNCoreUtils {

quint32 tnChecksumAdd(quint32 sum, QByteArrayView block)
{
    // Unsigned arithmetic wraps by definition; the sum keeps the same bits
    // a wrapping signed 32-bit sum would.
    const auto *bytes = reinterpret_cast<const quint8 *>(block.data());
    const qsizetype words = block.size() / 2;
    for (qsizetype i = 0; i < words; ++i)
        sum += quint32(bytes[2 * i]) | (quint32(bytes[2 * i + 1]) << 8);
    if (block.size() % 2)
        sum += bytes[block.size() - 1];
    return sum;
}

qint32 tnChecksumOfSum(quint32 sum)
{
    // The fold shifts the sum as a signed value (the sign kept); as signed
    // 32-bit values these steps cannot overflow.
    qint32 folded = qint32(sum);
    folded = (folded >> 16) + (folded & 0xFFFF);
    folded = folded + (folded >> 16);
    return ~folded & 0xFFFF;
}

qint32 tnChecksum(const QByteArray &data)
{
    return tnChecksumOfSum(tnChecksumAdd(0, data));
}

} // namespace TNCoreUtils

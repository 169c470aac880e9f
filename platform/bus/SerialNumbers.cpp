/*
 * Maps the bus's unique connection names to process serial numbers and back, orders them, and
 * turns a number into two 64-bit forms. One form copies the struct's bytes and so depends on the
 * machine's byte order; the other is computed by shifting and does not, so a value must be undone
 * by the counterpart of the function that made it.
 */
#include "platform/bus/SerialNumbers.h"

#include <bit>

namespace platform {

std::optional<ProcessSerialNumber> serialNumberOfBusName(const QString &uniqueName)
{
    if (!uniqueName.startsWith(u':'))
        return std::nullopt;
    const QStringView digits = QStringView(uniqueName).mid(1);
    const qsizetype dot = digits.indexOf(u'.');
    if (dot < 0)
        return std::nullopt;
    bool majorOk = false;
    bool minorOk = false;
    const uint major = digits.left(dot).toUInt(&majorOk);
    const uint minor = digits.mid(dot + 1).toUInt(&minorOk);
    // An empty part or one past 32 bits fails the conversion, and ":1.2.3" fails because its minor
    // part reads "2.3".
    if (!majorOk || !minorOk || major == 0)
        return std::nullopt;
    return ProcessSerialNumber{major, minor};
}

QString busNameOfSerialNumber(const ProcessSerialNumber &psn)
{
    return QStringLiteral(":%1.%2").arg(psn.highLongOfPSN).arg(psn.lowLongOfPSN);
}

std::strong_ordering connectionOrder(const ProcessSerialNumber &a, const ProcessSerialNumber &b)
{
    if (const auto order = a.highLongOfPSN <=> b.highLongOfPSN; order != 0)
        return order;
    return a.lowLongOfPSN <=> b.lowLongOfPSN;
}

quint64 packSerialNumber(const ProcessSerialNumber &psn)
{
    return std::bit_cast<quint64>(psn);
}

ProcessSerialNumber unpackSerialNumber(quint64 packed)
{
    return std::bit_cast<ProcessSerialNumber>(packed);
}

quint64 serialNumberValue(const ProcessSerialNumber &psn)
{
    // Widened before the shift, since shifting a 32-bit value by 32 is undefined.
    return (quint64(psn.highLongOfPSN) << 32) | psn.lowLongOfPSN;
}

ProcessSerialNumber serialNumberFromValue(quint64 value)
{
    return {quint32(value >> 32), quint32(value)};
}

} // namespace platform

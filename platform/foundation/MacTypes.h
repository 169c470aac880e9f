#pragma once
// The Mac's basic scalar types and the process serial number, shared by every
// platform service.

#include <QtGlobal>

#include <cstddef>

using FourCharCode = quint32;
using OSType = FourCharCode;
using DescType = FourCharCode;
using AEKeyword = FourCharCode;
using AEEventClass = FourCharCode;
using AEEventID = FourCharCode;
using OSErr = qint16;
using OSStatus = qint32;

constexpr OSErr noErr = 0;

// "core" -> 0x636F7265: the first character lands in the most significant byte.
consteval FourCharCode fourCharCode(const char (&code)[5])
{
    return (FourCharCode(quint8(code[0])) << 24) | (FourCharCode(quint8(code[1])) << 16)
        | (FourCharCode(quint8(code[2])) << 8) | FourCharCode(quint8(code[3]));
}

struct ProcessSerialNumber {
    quint32 highLongOfPSN = 0;
    quint32 lowLongOfPSN = 0;

    friend bool operator==(const ProcessSerialNumber &, const ProcessSerialNumber &) = default;
};

// {0, 0} names no process and starts a walk; {0, 2} names the caller.
constexpr quint32 kNoProcess = 0;
constexpr quint32 kCurrentProcess = 2;

// The QuickDraw rectangle in which the Finder reads and writes a window's
// bounds, carried in Apple Events as 8 bytes ("qdrt"): global coordinates
// from the top left of the main screen, y growing downward.
struct QDRect {
    qint16 top = 0;
    qint16 left = 0;
    qint16 bottom = 0;
    qint16 right = 0;

    friend bool operator==(const QDRect &, const QDRect &) = default;
};

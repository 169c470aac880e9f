#pragma once
// The File Manager's and Memory Manager's result codes that this platform
// reports. Each call keeps its cause to itself and answers one of these.

#include "platform/foundation/MacTypes.h"

constexpr OSErr bdNamErr = -37; // a name that no text can carry (its bytes are not valid UTF-8)
constexpr OSErr fnfErr = -43; // no such item (or it is gone)
constexpr OSErr paramErr = -50; // a malformed argument: a foreign reference, bad alias bytes, a bad name
constexpr OSErr memFullErr = -108; // a block could not be allocated

#pragma once
// The flattened form of a descriptor: the bytes an Apple Event travels in
// between processes. Unflattening never trusts the bytes it is given.

#include "platform/appleevents/AEDesc.h"

namespace platform {

// Neither side makes or accepts more than this; a sender is told at once
// rather than have the receiver refuse the message.
constexpr qsizetype kAEFlattenedSizeLimit = 16 * 1024 * 1024;
constexpr int kAEDescriptorDepthLimit = 64; // the outermost descriptor is depth 1
// What unflattening may cost at its peak, in bytes of memory per byte of the
// message, whatever the message's counts claim (AEFlatten.cpp says why).
constexpr qsizetype kAEUnflattenBytesPerMessageByte = 32;

} // namespace platform

// Replaces buffer's content with the flattened descriptor. errAECorruptData
// when the descriptor nests deeper than kAEDescriptorDepthLimit or its flat
// form would exceed kAEFlattenedSizeLimit.
OSErr AEFlattenDesc(const AEDesc &desc, QByteArray &buffer);

// The descriptor that buffer holds; errAECorruptData for anything that is not
// exactly one well-formed flattened descriptor within the limits. result is
// left untouched on failure.
OSErr AEUnflattenDesc(QByteArrayView buffer, AEDesc &result);

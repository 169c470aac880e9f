/*
 * Names the failure results shared by the descriptor, coercion, flattening and dispatch code.
 * Callers test results against noErr or simply as non-zero, and dispatch copies a handler's result
 * into the reply, so changing a value also changes what senders receive.
 */
#pragma once
// The Apple Event Manager's error codes, with the values Mac programs know.

#include "platform/foundation/MacTypes.h"

constexpr OSErr errAECoercionFail = -1700;
constexpr OSErr errAEDescNotFound = -1701;
// Also returned by AEFlattenDesc when a descriptor is nested too deeply or grows too large.
constexpr OSErr errAECorruptData = -1702;
constexpr OSErr errAEWrongDataType = -1703;
constexpr OSErr errAENotAEDesc = -1704;
constexpr OSErr errAEBadListItem = -1705;
constexpr OSErr errAENewerVersion = -1706;
constexpr OSErr errAENotAppleEvent = -1707;
constexpr OSErr errAEEventNotHandled = -1708;
constexpr OSErr errAEReplyNotValid = -1709;
constexpr OSErr errAEUnknownSendMode = -1710;
constexpr OSErr errAEWaitCanceled = -1711;
constexpr OSErr errAETimeout = -1712;
constexpr OSErr errAENoUserInteraction = -1713;
constexpr OSErr errAENotASpecialFunction = -1714;
constexpr OSErr errAEParamMissed = -1715;
constexpr OSErr errAEUnknownAddressType = -1716;
constexpr OSErr errAEHandlerNotFound = -1717;
constexpr OSErr errAEReplyNotArrived = -1718;
constexpr OSErr errAEIllegalIndex = -1719;

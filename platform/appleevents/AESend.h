#pragma once
// Sending an Apple Event to the process its address names: the waiting send
// (the reply comes back, or the time-out ends the wait) and the send without
// reply (returns once the event is handed over). The target is a "psn "
// address of 8 bytes, highLongOfPSN then lowLongOfPSN in host byte order;
// {0, 2} is the sending process itself.

#include "platform/appleevents/AEDesc.h"
#include "platform/appleevents/AETransport.h"

using AESendMode = qint32;
using AESendPriority = qint16;

// The reply part of a send mode (its two low bits); the other bits (user
// interaction, ...) mean nothing on this desktop and are ignored.
constexpr AESendMode kAENoReply = 0x00000001;
constexpr AESendMode kAEQueueReply = 0x00000002; // not offered: errAEUnknownSendMode
constexpr AESendMode kAEWaitReply = 0x00000003;

constexpr AESendPriority kAENormalPriority = 0;

// Sends event; with kAEWaitReply, reply receives the target's reply event
// (an error the handler reports stays inside the reply, under keyErrorNumber).
// Results: noErr, procNotFound (no such process, at once), errAETimeout,
// connectionInvalid (the target went away while we waited, or there is no
// desktop bus), errAEPrivilegeError, errAECorruptData, errAENotAppleEvent,
// errAEUnknownAddressType, errAEUnknownSendMode. A return ID of
// kAutoGenerateReturnID is replaced by a fresh one.
OSStatus AESendMessage(const AppleEvent &event, AppleEvent &reply, AESendMode sendMode, qint32 timeOutInTicks);

// The same send; the priority is accepted for its name's sake, as every event
// is delivered in order.
OSErr AESend(const AppleEvent &event, AppleEvent &reply, AESendMode sendMode, AESendPriority sendPriority,
             qint32 timeOutInTicks);

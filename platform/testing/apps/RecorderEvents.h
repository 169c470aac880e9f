#pragma once
// The events the Recorder test application answers besides those it records.

#include "platform/foundation/MacTypes.h"

constexpr AEEventClass kRecorderEventClass = fourCharCode("test");
// The events recorded so far, in order, as a list in the reply's direct
// object.
constexpr AEEventID kRecorderEventsEventID = fourCharCode("evts");
// How to answer from now on: the direct object is a record whose entries
// "----", "errn" and "errs", when present, go into every later reply.
constexpr AEEventID kRecorderReplyEventID = fourCharCode("rply");

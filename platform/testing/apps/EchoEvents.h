#pragma once
// The events the Echo test application answers.

#include "platform/foundation/MacTypes.h"

constexpr AEEventClass kEchoEventClass = fourCharCode("test");
constexpr AEEventID kEchoEventID = fourCharCode("echo");
constexpr AEEventID kReopenCountEventID = fourCharCode("reop");
constexpr AEEventID kLaunchEventID = fourCharCode("laun");

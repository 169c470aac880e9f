#pragma once
// The events the Echo test application answers.

#include "platform/foundation/MacTypes.h"

constexpr AEEventClass kEchoEventClass = fourCharCode("test");
constexpr AEEventID kEchoEventID = fourCharCode("echo");
constexpr AEEventID kReopenCountEventID = fourCharCode("reop");
constexpr AEEventID kLaunchEventID = fourCharCode("laun");
// Answers the documents it was asked to open ("aevt"/"odoc"), as one list of
// "furl"s, in the order they came.
constexpr AEEventID kOpenedDocumentsEventID = fourCharCode("docs");

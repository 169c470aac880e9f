#pragma once
// The Process Manager's errors, which a send reports too.

#include "platform/foundation/MacTypes.h"

constexpr OSErr procNotFound = -600;      // no such process
constexpr OSErr connectionInvalid = -609; // the process went away while we waited, or no desktop bus

#pragma once
// A descriptor as one line of text, so that a test can compare an event's
// whole shape with a table: "core/getd ----=obj {form=enum:indx ...}".
// Parameters and entries appear in their order; bytes of unknown types in hex.

#include "platform/appleevents/AEDesc.h"

#include <QString>

QString descriptorText(const AEDesc &desc);

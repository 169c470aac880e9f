#pragma once
// Whether Frestle was launched by the Finder (a click on it in a Finder
// window's toolbar) or by anything else.

#include <QtGlobal>

// The launcher's serial number as the "ParentPSN" entry gives it, one 64-bit
// number: read with highLongOfPSN in the upper half, or, when that names no
// process, with the halves exchanged. True when the process found has the
// Finder's bundle identifier, exactly.
bool parentIsFinder(quint64 parentPSN);

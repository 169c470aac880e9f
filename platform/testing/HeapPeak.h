#pragma once
// What a piece of work held on the heap at its peak, for tests that bound the
// memory a decoder spends on hostile bytes. Linking platform_testing_heap
// replaces the program's operator new and delete with counting ones: every
// container is counted, though not the blocks of QByteArray, which come from
// malloc.

#include <QtGlobal>

#include <functional>

namespace platform::testing {

// The most that work held on top of what was held before it, in bytes.
qsizetype peakHeapGrowth(const std::function<void()> &work);

} // namespace platform::testing

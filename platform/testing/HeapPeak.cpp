/*
 * Replaces the global operator new and delete to keep a running total of held bytes and its
 * highest value, from which peakHeapGrowth measures one piece of work.
 */
#include "platform/testing/HeapPeak.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

#include <malloc.h>

namespace {

std::atomic<qsizetype> heldBytes{0};
std::atomic<qsizetype> peakHeldBytes{0};

} // namespace

// The array and nothrow forms of new and delete call these by default.
void *operator new(std::size_t size)
{
    // malloc(0) may return null, which would look like a failure here.
    void *block = std::malloc(std::max<std::size_t>(size, 1));
    if (!block)
        throw std::bad_alloc();
    // Counts the usable size, not the requested one, so that delete can subtract the same amount
    // from the pointer alone.
    const qsizetype held = heldBytes += qsizetype(malloc_usable_size(block));
    qsizetype peak = peakHeldBytes.load();
    // A failed exchange reloads peak, so the loop ends once this total is stored or another thread
    // has stored one at least as high.
    while (held > peak && !peakHeldBytes.compare_exchange_weak(peak, held)) {
    }
    return block;
}

void operator delete(void *block) noexcept
{
    if (!block)
        return;
    // The size must be read before the block is freed.
    heldBytes -= qsizetype(malloc_usable_size(block));
    std::free(block);
}

void operator delete(void *block, std::size_t) noexcept
{
    operator delete(block);
}

namespace platform::testing {

qsizetype peakHeapGrowth(const std::function<void()> &work)
{
    const qsizetype before = heldBytes.load();
    // Restarts the peak at the current total: with 1000 bytes held before and a peak of 1500, the
    // result is 500. Both counters are program-wide, so other threads' allocations count too.
    peakHeldBytes = before;
    work();
    return peakHeldBytes.load() - before;
}

} // namespace platform::testing

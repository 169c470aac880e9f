// Feeds arbitrary bytes to the wire-form decoder. Whatever it accepts must
// flatten back to exactly the same bytes, since each descriptor has one
// flattened form.
#include "platform/appleevents/AEFlatten.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const quint8 *data, size_t size)
{
    const QByteArrayView input(data, qsizetype(size));
    AEDesc desc;
    if (AEUnflattenDesc(input, desc) != noErr)
        return 0;
    QByteArray flat;
    if (AEFlattenDesc(desc, flat) != noErr || flat != input)
        std::abort();
    return 0;
}

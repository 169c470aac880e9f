// Feeds arbitrary bytes to the alias decoder. Besides never crashing, a
// record that decodes must encode back to exactly the same bytes: the
// decoder accepts no two spellings of one record.

#include "platform/files/AliasRecord.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const quint8 *data, size_t size)
{
    const QByteArrayView bytes(data, qsizetype(size));
    const std::optional<platform::AliasRecord> record = platform::decodeAliasRecord(bytes);
    if (record && platform::encodeAliasRecord(*record) != bytes.toByteArray())
        std::abort();
    return 0;
}

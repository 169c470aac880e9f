// libFuzzer target for the property-list codec: both parsers (the format is
// detected from the bytes), and the round trip: a value that parses must
// write, in its own format and in binary, and read back to an equal value;
// an XML write of a binary value, when it succeeds, must read back.
//
// Run by hand (see docs/architecture.md), for example, in a copy of the seeds:
//   build-fuzz/fuzz/plist_fuzzer -max_total_time=180 -dict=platform/foundation/fuzz/plist.dict build-fuzz/corpus
// The tests run these same checks over the seeds and fuzz/regressions.

#include "platform/foundation/PropertyList.h"

#include <cstdio>
#include <cstdlib>

using namespace platform;

namespace {

[[noreturn]] void failed(const char *what, const QString &detail)
{
    std::fprintf(stderr, "plist_fuzzer: %s: %s\n", what, qPrintable(detail));
    std::abort();
}

void roundTrip(const PlistValue &value, PlistFormat format, const char *name)
{
    const PlistWriteResult written = writePropertyList(value, format);
    if (!written)
        failed(name, QStringLiteral("a value that was read cannot be written: ") + written.error);
    const PlistReadResult again = readPropertyList(written.bytes);
    if (!again)
        failed(name, QStringLiteral("what we wrote does not read back: ") + again.error);
    if (again.format != format)
        failed(name, QStringLiteral("the format changed"));
    if (!(*again.value == value))
        failed(name, QStringLiteral("the value changed in the round trip"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    PlistReadOptions options;
    options.limits.maxObjects = 20'000; // keeps each run fast; the bound itself is what is tested
    options.containers = size % 2 ? PlistMutability::Mutable : PlistMutability::Immutable;
    const PlistReadResult read = readPropertyList(bytes, options);
    if (!read) {
        if (read.error.isEmpty())
            failed("read", QStringLiteral("an error without a reason"));
        return 0;
    }

    roundTrip(*read.value, read.format, read.format == PlistFormat::Xml ? "xml" : "binary");
    if (read.format == PlistFormat::Xml) {
        roundTrip(*read.value, PlistFormat::Binary, "xml as binary");
    } else {
        // XML cannot carry everything binary can (control characters, far
        // or fractional dates): it may refuse, but what it writes must read.
        const PlistWriteResult xml = writePropertyList(*read.value, PlistFormat::Xml);
        if (xml && !readPropertyList(xml.bytes))
            failed("binary as xml", QStringLiteral("the XML we wrote does not read back"));
    }
    const PlistRef copy = deepCopy(*read.value, PlistMutability::Mutable);
    if (!(*copy == *read.value))
        failed("copy", QStringLiteral("a deep copy differs"));
    return 0;
}

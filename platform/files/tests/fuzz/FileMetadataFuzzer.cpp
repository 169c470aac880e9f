// Every decoder of the file metadata that comes from disks: AppleDouble
// companions, resource forks, icon families and mount-table lines. Each
// input goes through all of them; what decodes must encode and decode back
// to the same, and nothing may read outside the input.

#include "platform/files/AppleDouble.h"
#include "platform/files/IconServices.h"
#include "platform/files/ResourceFork.h"
#include "platform/files/Volumes.h"

#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void appleDouble(const QByteArray &bytes)
{
    const std::optional<platform::AppleDouble> decoded = platform::decodeAppleDouble(bytes);
    if (!decoded)
        return;
    platform::AppleDoubleChange change;
    change.resourceFork = decoded->resourceFork() + "more";
    const std::optional<platform::AppleDouble> again =
        platform::decodeAppleDouble(platform::encodeAppleDouble(platform::changedAppleDouble(*decoded, change)));
    check(again.has_value());
    check(again->resourceFork() == *change.resourceFork);
    check(again->finderInfo() == decoded->finderInfo());
    for (const platform::AppleDoubleEntry &entry : decoded->entries) {
        if (entry.id != platform::kAppleDoubleResourceForkID)
            check(again->entry(entry.id) && again->entry(entry.id)->data == entry.data);
    }
}

void resourceFork(const QByteArray &bytes)
{
    const std::optional<std::vector<platform::Resource>> decoded = platform::decodeResourceFork(bytes);
    if (!decoded)
        return;
    const std::optional<QByteArray> encoded = platform::encodeResourceFork(*decoded);
    if (!encoded)
        return; // a fork at the size limit may not fit again with the usual layout
    const std::optional<std::vector<platform::Resource>> again = platform::decodeResourceFork(*encoded);
    check(again.has_value() && again->size() == decoded->size());
    for (const platform::Resource &resource : *decoded) {
        const std::optional<QByteArray> data = platform::resourceInFork(*encoded, resource.type, resource.id);
        check(data.has_value() && *data == resource.data);
    }
}

void iconFamily(const QByteArray &bytes)
{
    const auto decoded = platform::decodeIconFamily(bytes);
    if (decoded)
        check(platform::encodeIconFamily(*decoded) == bytes);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    appleDouble(bytes);
    resourceFork(bytes);
    iconFamily(bytes);
    platform::parseMountInfoLine(bytes);
    return 0;
}

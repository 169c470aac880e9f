/*
 * Carries what an information window shows of an item as an Apple event record, and reads it back.
 * The item goes as a file URL under the direct object key, and its texts follow under keywords of
 * their own. Both directions walk one table of keywords and fields, so a record written here holds
 * what the reader looks for.
 */
#include "desktop/contract/FinderInspectionEvents.h"

#include "desktop/contract/ScriptingSpecifiers.h"
#include "platform/appleevents/AECoercion.h"
#include "platform/appleevents/DescriptorValues.h"
#include "platform/appleevents/FileURLDescriptors.h"

namespace desktop::contract {

namespace {

struct TextField {
    AEKeyword keyword;
    QString ItemInformation::*field;
};
// A text field of ItemInformation left out of this table would be lost without an error: the
// writer would skip it and the reader would leave it empty.
constexpr TextField kTextFields[] = {
    {fourCharCode("pnam"), &ItemInformation::name},   {fourCharCode("kind"), &ItemInformation::kind},
    {fourCharCode("ptsz"), &ItemInformation::size},   {fourCharCode("ctnr"), &ItemInformation::where},
    {fourCharCode("ascd"), &ItemInformation::created}, {fourCharCode("asmo"), &ItemInformation::modified},
};

} // namespace

AEDesc itemInformationRecord(const ItemInformation &information)
{
    AERecord record;
    AECreateList(true, record);
    AEPutParamDesc(record, keyDirectObject, platform::fileURLDesc(information.path));
    for (const TextField &text : kTextFields) {
        AEDesc value;
        AECreateDesc(typeUnicodeText, platform::unicodeTextData(information.*text.field), value);
        AEPutParamDesc(record, text.keyword, value);
    }
    return record;
}

// Gives a full value or nothing: one missing or unreadable text refuses the whole record, so a
// caller need not check the fields one by one.
std::optional<ItemInformation> itemInformationOfRecord(const AEDesc &record)
{
    ItemInformation information;
    const std::optional<AEDesc> item = platform::entryOf(record, keyDirectObject);
    const std::optional<QString> path = item ? platform::pathOfFileURLDesc(*item) : std::nullopt;
    if (!path)
        return std::nullopt;
    information.path = *path;
    for (const TextField &text : kTextFields) {
        const std::optional<AEDesc> value = platform::entryOf(record, text.keyword);
        const std::optional<QString> string = value ? textOfDesc(*value) : std::nullopt;
        if (!string)
            return std::nullopt;
        information.*text.field = *string;
    }
    return information;
}

} // namespace desktop::contract

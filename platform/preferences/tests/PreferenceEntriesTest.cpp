#include "platform/preferences/PreferenceEntries.h"

#include <gtest/gtest.h>

namespace {

using platform::PlistDictionary;
using platform::PlistRef;
using platform::PlistValue;

PlistRef toolbarEntry(const PlistRef &type, const QString &location)
{
    auto fileData = PlistDictionary::create();
    fileData->set(QStringLiteral("_CFURLString"), PlistValue::fromString(location));
    fileData->set(QStringLiteral("_CFURLStringType"), type);
    auto entry = PlistDictionary::create();
    entry->set(QStringLiteral("file-data"), fileData);
    return entry;
}

// What the Finder writes for a file is read back as that very file, whatever
// its name holds.
TEST(PreferenceEntries, AToolbarEntryForAFileReadsBackAsItsPath)
{
    for (const QString &path : {QStringLiteral("/Applications/Frestle.app"), QStringLiteral("/My Apps/Frestle.app"),
                                QStringLiteral("/a%20b/#1?/Frestle.app"), QStringLiteral("/Programme/Größe/Frestle.app"),
                                QStringLiteral("/a\nb/Frestle.app")}) {
        EXPECT_EQ(platform::toolbarEntryPath(*platform::toolbarFileEntry(path)), path) << qPrintable(path);
    }
}

// Every reader takes the type as any number and the URL of any scheme, so
// that no two programs disagree about the same entry.
TEST(PreferenceEntries, ToolbarEntryTypesAndSchemes)
{
    const struct {
        const char *what;
        PlistRef entry;
        QString path;
    } cases[] = {
        {"type as a real", toolbarEntry(PlistValue::fromReal(15.0), QStringLiteral("file:///A/Frestle.app")),
         QStringLiteral("/A/Frestle.app")},
        {"type as a fraction", toolbarEntry(PlistValue::fromReal(0.5), QStringLiteral("/A/Frestle.app")),
         QStringLiteral("/A/Frestle.app")},
        {"other scheme", toolbarEntry(PlistValue::fromInteger(15), QStringLiteral("http://host/A/Frestle.app")),
         QStringLiteral("/A/Frestle.app")},
        {"type as a string", toolbarEntry(PlistValue::fromString(QStringLiteral("15")), QStringLiteral("/A/Frestle.app")),
         QString()},
        {"empty location", toolbarEntry(PlistValue::fromInteger(0), QString()), QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(platform::toolbarEntryPath(*c.entry), c.path) << c.what;
}

} // namespace

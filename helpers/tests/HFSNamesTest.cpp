#include "helpers/TNCoreUtils/HFSNames.h"

#include "platform/files/tests/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

using namespace TNCoreUtils;

QString unitsOf(const HFSUniStr255 &name)
{
    return QString(reinterpret_cast<const QChar *>(name.unicode), name.length);
}

HFSUniStr255 nameWith(const QString &units)
{
    HFSUniStr255 name;
    std::copy(units.utf16(), units.utf16() + units.size(), name.unicode);
    name.length = quint16(units.size());
    return name;
}

TEST(HFSNames, StringsFillNamesOfUpTo255Units)
{
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80"); // two UTF-16 units
    const struct {
        QString string;
        QString name; // as a string; empty when the string does not fit
        QString pathName;
    } cases[] = {
        {QString(), QString(), QString()},
        {QStringLiteral("plain"), QStringLiteral("plain"), QStringLiteral("plain")},
        {QStringLiteral("a:b/c"), QStringLiteral("a:b/c"), QStringLiteral("a/b:c")},
        {QString::fromUtf8("caf\xC3\xA9 ") + smile, QString::fromUtf8("caf\xC3\xA9 ") + smile, QString::fromUtf8("caf\xC3\xA9 ") + smile},
        {QString(255, u':'), QString(255, u':'), QString(255, u'/')},
        {QString(256, u'x'), QString(), QString()},
        {QString(254, u'x') + smile, QString(), QString()}, // 254 characters, 256 units
    };
    for (const auto &c : cases) {
        HFSUniStr255 name = nameWith(QStringLiteral("stale"));
        QFCStringGetHFSUniStr255(c.string, &name);
        EXPECT_EQ(unitsOf(name), c.name) << c.string.size();
        HFSUniStr255 pathName = nameWith(QStringLiteral("stale"));
        QFCPathNameGetHFSUniStr255(c.string, &pathName);
        EXPECT_EQ(unitsOf(pathName), c.pathName) << c.string.size();
    }
    QFCStringGetHFSUniStr255(QStringLiteral("no record"), nullptr);
    QFCPathNameGetHFSUniStr255(QStringLiteral("no record"), nullptr);
}

TEST(HFSNames, ColonsAndSlashesTradePlaces)
{
    const struct {
        const char *string;
        const char *swapped;
    } cases[] = {
        {"", ""},
        {"no separators", "no separators"},
        {"a:b/c", "a/b:c"},
        {"::", "//"},
        {"/caf\xC3\xA9:", ":caf\xC3\xA9/"},
    };
    for (const auto &c : cases) {
        const QString string = QString::fromUtf8(c.string);
        const QString swapped = QString::fromUtf8(c.swapped);
        EXPECT_EQ(QFCStringBySwappingColonsAndSlashes(string), swapped) << c.string;
        HFSUniStr255 name = nameWith(string);
        QFCHFSUniStr255SwapColonsAndSlashes(&name);
        EXPECT_EQ(unitsOf(name), swapped) << c.string;
    }

    // Only the units within the count are names.
    HFSUniStr255 name = nameWith(QStringLiteral("a:b:"));
    name.length = 2;
    QFCHFSUniStr255SwapColonsAndSlashes(&name);
    name.length = 4;
    EXPECT_EQ(unitsOf(name), "a/b:");
    QFCHFSUniStr255SwapColonsAndSlashes(nullptr);
}

TEST(HFSNames, NamesBecomeStringsAndAnEmptyNameIsNotNil)
{
    const HFSUniStr255 empty;
    const HFSUniStr255 named = nameWith(QString::fromUtf8("caf\xC3\xA9/x"));
    HFSUniStr255 overlong = nameWith(QStringLiteral("x"));
    overlong.length = 256;

    for (const auto convert : {&QFCStringWithHFSUniStr255, &QFCStringWithHFSUniStr255NoCopy}) {
        EXPECT_EQ(convert(&empty), QString());
        EXPECT_EQ(convert(&named), QString::fromUtf8("caf\xC3\xA9/x"));
        EXPECT_EQ(convert(nullptr), std::nullopt);
        EXPECT_EQ(convert(&overlong), std::nullopt);
    }
}

TEST(HFSNames, NoCopyStringReadsTheRecordItself)
{
    HFSUniStr255 name = nameWith(QStringLiteral("abc"));
    const std::optional<QString> copied = QFCStringWithHFSUniStr255(&name);
    const std::optional<QString> shared = QFCStringWithHFSUniStr255NoCopy(&name);
    name.unicode[0] = u'X';
    EXPECT_EQ(copied, "abc");
    EXPECT_EQ(shared, "Xbc");
}

} // namespace

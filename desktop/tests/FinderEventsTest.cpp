// The stand-in Finder answering the window suite as applications send it.
#include "desktop/contract/FinderControlEvents.h"
#include "desktop/contract/FinderWindowEvents.h"
#include "desktop/testing/PrivateDesktopTest.h"
#include "platform/appkit/WindowSnapshots.h"
#include "platform/appleevents/AERegistry.h"
#include "platform/appleevents/AESend.h"
#include "platform/appleevents/DescriptorValues.h"
#include "platform/appleevents/FinderRegistry.h"
#include "platform/files/Aliases.h"

#include <QDir>
#include <QFileInfo>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cstring>

namespace {

using desktop::contract::sendAndWait;
using platform::valueDesc;

// Takes the code apart from its highest byte down, so the text reads the same whatever the byte
// order of the machine. The final 0 ends the string.
QString codeText(FourCharCode code)
{
    const char text[] = {char(code >> 24), char(code >> 16), char(code >> 8), char(code), 0};
    return QString::fromLatin1(text);
}

class FinderEvents : public desktop::testing::PrivateDesktopTest
{
protected:
    FinderEvents() : PrivateDesktopTest(desktop::testing::DesktopFinder::Started) {}

    std::variant<AppleEvent, OSErr> get(FourCharCode property)
    {
        return sendAndWait(desktop::contract::getPropertyEvent(finderPSN(), property));
    }

    // The reply's direct object, which must be there.
    AEDesc getValue(FourCharCode property)
    {
        const std::variant<AppleEvent, OSErr> reply = get(property);
        // gtest evaluates what follows only if the expectation fails. The reply then holds the
        // OSErr, so std::get cannot throw.
        EXPECT_TRUE(std::holds_alternative<AppleEvent>(reply))
            << codeText(property).toStdString() << ": error " << std::get<OSErr>(reply);
        // After an error this stays as constructed and is returned all the same, with the failure
        // already recorded.
        AEDesc value;
        if (const auto *event = std::get_if<AppleEvent>(&reply)) {
            EXPECT_EQ(AEGetParamDesc(*event, keyDirectObject, typeWildCard, value), noErr);
        }
        return value;
    }

    // Folds the outcome into one code: the error if there is one, else noErr. Tests can thus
    // compare a write with a certain error.
    OSErr set(FourCharCode property, const AEDesc &value)
    {
        const std::variant<AppleEvent, OSErr> reply =
            sendAndWait(desktop::contract::setPropertyEvent(finderPSN(), property, value));
        return std::holds_alternative<OSErr>(reply) ? std::get<OSErr>(reply) : noErr;
    }

    bool makeWindow() { return std::holds_alternative<AppleEvent>(sendAndWait(desktop::contract::makeWindowEvent(finderPSN()))); }

    // The descriptor must hold plain bytes, as std::get throws for other content. A wrong size is
    // reported, and the copy then stops at the shorter of the two lengths, so nothing is read or
    // written past an end and the rest of the value stays zero. memcpy also spares the bytes from
    // having to be aligned.
    template <typename Value>
    static Value scalar(const AEDesc &desc)
    {
        Value value{};
        const QByteArray bytes = std::get<QByteArray>(desc.content);
        EXPECT_EQ(bytes.size(), qsizetype(sizeof value));
        std::memcpy(&value, bytes.constData(), qMin(bytes.size(), qsizetype(sizeof value)));
        return value;
    }

    // Turns the alias record back into a path by resolving it to a file reference first. An alias
    // that does not resolve gives nullopt, which equals no path, so the callers' comparisons fail.
    static std::optional<QString> aliasPath(const AEDesc &alias)
    {
        const QByteArray bytes = std::get<QByteArray>(alias.content);
        AliasHandle handle = NewHandle(bytes.size());
        std::memcpy(handle.data(), bytes.constData(), size_t(bytes.size()));
        FSRef ref;
        bool changed = false;
        QString path;
        if (FSResolveAlias(handle, ref, changed) != noErr || FSRefMakePath(ref, path) != noErr)
            return std::nullopt;
        return path;
    }
};

TEST_F(FinderEvents, WithoutAWindowEveryReadAnswersAnErrorAndNoDirectObject)
{
    // Sends the event directly and not through get, because the reply itself is examined here. The
    // sending succeeds; the refusal is a number inside the reply, and the direct object has to be
    // absent.
    for (const FourCharCode property : {pView, pToolbarVisible, pSidebarWidth, pBounds, pTarget}) {
        AppleEvent reply;
        ASSERT_EQ(AESendMessage(desktop::contract::getPropertyEvent(finderPSN(), property), reply, kAEWaitReply,
                                kAEDefaultTimeout),
                  noErr);
        AEDesc number;
        ASSERT_EQ(AEGetParamDesc(reply, keyErrorNumber, typeSInt32, number), noErr) << codeText(property).toStdString();
        EXPECT_EQ(scalar<qint32>(number), errAENoSuchObject);
        AEDesc direct;
        EXPECT_EQ(AEGetParamDesc(reply, keyDirectObject, typeWildCard, direct), errAEDescNotFound);
    }
    // A write without a window must fail with the same error as a read.
    EXPECT_EQ(set(pSidebarWidth, valueDesc(typeSInt32, qint32(100))), errAENoSuchObject);
}

TEST_F(FinderEvents, ANewWindowAnswersEveryPropertyWithItsType)
{
    ASSERT_TRUE(makeWindow());
    EXPECT_EQ(codeText(scalar<FourCharCode>(getValue(pView))), QStringLiteral("icnv"));
    EXPECT_EQ(getValue(pView).descriptorType, typeEnumerated);
    const AEDesc toolbar = getValue(pToolbarVisible);
    EXPECT_EQ(toolbar.descriptorType, typeBoolean);
    // The toolbar of a new window is visible, and the value is a single byte, as scalar checks its
    // size against quint8.
    EXPECT_EQ(scalar<quint8>(toolbar), 1);
    const AEDesc sidebar = getValue(pSidebarWidth);
    EXPECT_EQ(sidebar.descriptorType, typeSInt32);
    EXPECT_GT(scalar<qint32>(sidebar), 0);
    const AEDesc bounds = getValue(pBounds);
    EXPECT_EQ(bounds.descriptorType, typeQDRectangle);
    const QDRect rect = scalar<QDRect>(bounds);
    EXPECT_LT(rect.top, rect.bottom);
    EXPECT_LT(rect.left, rect.right);
    const AEDesc target = getValue(pTarget);
    EXPECT_EQ(target.descriptorType, typeAlias);
    // A new window shows the home folder. The canonical path is used since the home may lie behind
    // a symbolic link.
    EXPECT_EQ(aliasPath(target), QFileInfo(home()).canonicalFilePath());
}

TEST_F(FinderEvents, WritesReadBackAsWritten)
{
    ASSERT_TRUE(makeWindow());
    // The list begins with a view other than the icnv of a new window and comes back to icnv at
    // the end, so each write has to change something.
    for (const FourCharCode view : {fourCharCode("lsvw"), fourCharCode("clvw"), fourCharCode("flvw"), fourCharCode("icnv")}) {
        ASSERT_EQ(set(pView, valueDesc(typeEnumerated, view)), noErr);
        EXPECT_EQ(scalar<FourCharCode>(getValue(pView)), view);
    }
    // Frestle writes the toolbar as a number; a boolean works too.
    ASSERT_EQ(set(pToolbarVisible, valueDesc(typeSInt32, qint32(0))), noErr);
    // Written as a four-byte number, the value is read back as a one-byte boolean.
    EXPECT_EQ(scalar<quint8>(getValue(pToolbarVisible)), 0);
    ASSERT_EQ(set(pToolbarVisible, valueDesc(typeBoolean, quint8(1))), noErr);
    EXPECT_EQ(scalar<quint8>(getValue(pToolbarVisible)), 1);
    // Zero is a width like any other and must not be taken for a missing value.
    for (const qint32 width : {0, 251}) {
        ASSERT_EQ(set(pSidebarWidth, valueDesc(typeSInt32, width)), noErr);
        EXPECT_EQ(scalar<qint32>(getValue(pSidebarWidth)), width);
    }
    // Whatever the widgets make of it, the bounds are what was written.
    const QDRect bounds = {100, 200, 500, 800};
    ASSERT_EQ(set(pBounds, platform::qdRectDesc(bounds)), noErr);
    EXPECT_EQ(scalar<QDRect>(getValue(pBounds)), bounds);
    // Only 10 high and 5 wide, smaller than a window can sensibly be drawn, yet it must be read
    // back without being enlarged.
    const QDRect tiny = {300, 300, 310, 305};
    ASSERT_EQ(set(pBounds, platform::qdRectDesc(tiny)), noErr);
    EXPECT_EQ(scalar<QDRect>(getValue(pBounds)), tiny);

    // Quotes, spaces, a dash and Greek letters have to survive the way into the target value and
    // back out of the alias.
    const QString folder = home() + QStringLiteral("/Ein \"Ordner\" mit Größe – ελληνικά 'x'");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_EQ(set(pTarget, desktop::contract::targetValue(folder)), noErr);
    EXPECT_EQ(aliasPath(getValue(pTarget)), QFileInfo(folder).canonicalFilePath());
}

TEST_F(FinderEvents, RefusesValuesAWindowCannotTake)
{
    ASSERT_TRUE(makeWindow());
    // Valid bounds are set first, so that after the two refused writes it can be seen that they
    // still stand.
    const QDRect bounds = {100, 200, 500, 800};
    ASSERT_EQ(set(pBounds, platform::qdRectDesc(bounds)), noErr);
    // A QuickDraw rectangle is four 16-bit numbers, 8 bytes, so ten bytes are two too many.
    const QByteArray tenBytes(10, '\1');
    AEDesc longBounds;
    AECreateDesc(typeQDRectangle, tenBytes, longBounds);
    EXPECT_NE(set(pBounds, longBounds), noErr);
    // The top of 500 lies below the bottom of 100, which would make the height -400.
    EXPECT_NE(set(pBounds, platform::qdRectDesc(QDRect{500, 200, 100, 800})), noErr);
    EXPECT_EQ(scalar<QDRect>(getValue(pBounds)), bounds);
    EXPECT_NE(set(pView, valueDesc(typeEnumerated, fourCharCode("xxxx"))), noErr);
    EXPECT_NE(set(pTarget, desktop::contract::targetValue(home() + QStringLiteral("/no such folder"))), noErr);
    // The refused folder must leave the target as it was, the home of a new window.
    EXPECT_EQ(aliasPath(getValue(pTarget)), QFileInfo(home()).canonicalFilePath());
}

TEST_F(FinderEvents, ANewWindowBecomesWindowOne)
{
    ASSERT_TRUE(makeWindow());
    // The widths serve as marks: 77 for the first window and later 99 for the second, so each can
    // be recognised in the list.
    ASSERT_EQ(set(pSidebarWidth, valueDesc(typeSInt32, qint32(77))), noErr);
    ASSERT_TRUE(makeWindow());
    // Reads now go to the new window, which has its own width and has not taken over the 77.
    EXPECT_NE(scalar<qint32>(getValue(pSidebarWidth)), 77);
    ASSERT_EQ(set(pSidebarWidth, valueDesc(typeSInt32, qint32(99))), noErr);

    // Window 2 is the first one, untouched by writes to window 1.
    AppleEvent event = desktop::contract::standInEvent(finderPSN(), desktop::contract::kListWindowsEventID);
    const std::variant<AppleEvent, OSErr> reply = sendAndWait(event);
    ASSERT_TRUE(std::holds_alternative<AppleEvent>(reply));
    AEDesc list;
    ASSERT_EQ(AEGetParamDesc(std::get<AppleEvent>(reply), keyDirectObject, typeAEList, list), noErr);
    // The count is asserted before the loop, which asks for items 1 and 2.
    qsizetype count = 0;
    ASSERT_EQ(AECountItems(list, count), noErr);
    ASSERT_EQ(count, 2);
    // Apple event lists count from 1, and the list goes from front to back: item 1 is the newer
    // window with 99, item 2 the older one with 77.
    for (const auto &[index, width] : {std::pair{1, 99}, std::pair{2, 77}}) {
        AEDesc record;
        ASSERT_EQ(AEGetNthDesc(list, index, nullptr, record), noErr);
        AEDesc value;
        // Each window is a record that holds its properties under the same codes as the single
        // reads use.
        ASSERT_EQ(AEGetParamDesc(record, pSidebarWidth, typeSInt32, value), noErr);
        EXPECT_EQ(scalar<qint32>(value), width) << "window " << index;
    }
}

TEST_F(FinderEvents, AcceptsTheUpdateEvent)
{
    AppleEvent update;
    const AEAddressDesc address = valueDesc(typeProcessSerialNumber, finderPSN());
    AECreateAppleEvent(kAEFinderSuite, kAEUpdate, &address, kAutoGenerateReturnID, kAnyTransactionID,
                       update);
    AEPutParamDesc(update, keyDirectObject, desktop::contract::targetValue(home()));
    // Checks only that the answer is a reply and not an error; what the update does to a window is
    // not looked at.
    EXPECT_TRUE(std::holds_alternative<AppleEvent>(sendAndWait(update)));
}

} // namespace

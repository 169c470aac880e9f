// The events exactly as they go to the Finder: class, ID, address, and every
// parameter and specifier entry in its order with its descriptor type.
#include "cloner/FinderWindowEvents.h"

#include "DescriptorText.h"
#include "desktop/contract/FinderWindowEvents.h"
#include "desktop/contract/WindowProperties.h"
#include "platform/appleevents/AEFlatten.h"

#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The two halves differ, so an address with them exchanged would not compare equal.
const ProcessSerialNumber kFinder{1, 42};

// The front window and one of its properties, as object specifiers.
const QString kFrontWindow =
    QStringLiteral("obj  {form=enum:indx want=type:brow seld=long:1 from=null}");

// The specifier a read or write names as its direct object: the property with this four-character
// code, taken from the front window. For example "pvew" gives seld=type:pvew with kFrontWindow
// after from=.
QString property(const char *code)
{
    return QStringLiteral("obj  {form=enum:prop want=type:prop seld=type:%1 from=%2}")
        .arg(QLatin1String(code), kFrontWindow);
}

// Four 16-bit values as they lie in this machine's memory, in hex.
QString rectBytes(qint16 top, qint16 left, qint16 bottom, qint16 right)
{
    // The order of the fields matters, as their memory is dumped as it lies. On a little-endian
    // machine 100, 200, 500, 800 becomes 6400c800f4012003.
    const qint16 fields[] = {top, left, bottom, right};
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(fields), sizeof fields).toHex());
}

// One row of the table: a label for failure messages, the event as built, and the text
// descriptorText must give for it.
struct EventCase {
    const char *what;
    NSAppleEventDescriptorPtr event;
    QString expected;
};

// Compares whole events as text, so a missing, extra or reordered parameter fails as surely as a
// wrong value. In the writes the data parameter comes before the direct object, and the target's
// read puts its requested type after it.
TEST(FinderWindowEvents, EveryEventHasItsParametersInOrderWithTheirTypes)
{
    // Values are chosen so that a wrong encoding shows: -7 must keep its sign, the toolbar's state
    // must be a long and not a boolean, and the space in the folder name must arrive as %20.
    const EventCase cases[] = {
        {"make new", finderWindowMakeNewEvent(kFinder), QStringLiteral("core/crel kocl=type:brow")},
        {"read view", finderWindowGetEvent(kFinder, pView), QStringLiteral("core/getd ----=") + property("pvew")},
        {"read toolbar", finderWindowGetEvent(kFinder, pToolbarVisible),
         QStringLiteral("core/getd ----=") + property("tbvi")},
        {"read sidebar", finderWindowGetEvent(kFinder, pSidebarWidth),
         QStringLiteral("core/getd ----=") + property("sbwi")},
        {"read bounds", finderWindowGetEvent(kFinder, pBounds), QStringLiteral("core/getd ----=") + property("pbnd")},
        {"read target asks for an alias", finderWindowGetEvent(kFinder, pTarget),
         QStringLiteral("core/getd ----=") + property("fvtg") + QStringLiteral(" rtyp=type:alis")},
        {"write view", finderWindowSetViewEvent(kFinder, fourCharCode("clvw")),
         QStringLiteral("core/setd data=enum:clvw ----=") + property("pvew")},
        {"toolbar shown is the integer 1", finderWindowSetToolbarVisibleEvent(kFinder, true),
         QStringLiteral("core/setd data=long:1 ----=") + property("tbvi")},
        {"toolbar hidden is the integer 0, no boolean", finderWindowSetToolbarVisibleEvent(kFinder, false),
         QStringLiteral("core/setd data=long:0 ----=") + property("tbvi")},
        {"write sidebar", finderWindowSetSidebarWidthEvent(kFinder, -7),
         QStringLiteral("core/setd data=long:-7 ----=") + property("sbwi")},
        {"write bounds: top, left, bottom, right in host order", finderWindowSetBoundsEvent(kFinder, {100, 200, 500, 800}),
         QStringLiteral("core/setd data=qdrt:") + rectBytes(100, 200, 500, 800) + QStringLiteral(" ----=")
             + property("pbnd")},
        {"negative bounds keep their bits", finderWindowSetBoundsEvent(kFinder, {-1, -32768, 32767, 0}),
         QStringLiteral("core/setd data=qdrt:") + rectBytes(-1, -32768, 32767, 0) + QStringLiteral(" ----=")
             + property("pbnd")},
        {"write target: a file URL, whitespace escaped",
         finderWindowSetTargetEvent(kFinder, QStringLiteral("/tmp/A folder")),
         QStringLiteral("core/setd data=furl:file:///tmp/A%20folder ----=") + property("fvtg")},
    };
    for (const EventCase &c : cases) {
        // Stops the test here, because the next line dereferences the event.
        ASSERT_TRUE(c.event) << c.what;
        // Compared as std::string so that a failure prints readable text.
        EXPECT_EQ(descriptorText(c.event->aeDesc()).toStdString(), c.expected.toStdString()) << c.what;
    }
}

// The text form leaves out the address and the two IDs, so the table above cannot notice a wrong
// one; they are checked here on the event's content.
TEST(FinderWindowEvents, EveryEventGoesToTheFinderAsItsSerialNumberLiesInMemory)
{
    // One event of each kind: make, read and write. Empty bounds will do, as the parameters are
    // not looked at.
    const NSAppleEventDescriptorPtr events[] = {
        finderWindowMakeNewEvent(kFinder),
        finderWindowGetEvent(kFinder, pTarget),
        finderWindowSetBoundsEvent(kFinder, {}),
    };
    for (const NSAppleEventDescriptorPtr &event : events) {
        ASSERT_TRUE(event);
        const auto &content = std::get<platform::AEEventContent>(event->aeDesc().content);
        EXPECT_EQ(content.addressType, typeProcessSerialNumber);
        // The address is the serial number's raw memory, high half first and each half in host
        // byte order, with no conversion on the way.
        EXPECT_EQ(content.address, QByteArray(reinterpret_cast<const char *>(&kFinder), sizeof kFinder));
        EXPECT_EQ(content.returnID, kAutoGenerateReturnID);
        EXPECT_EQ(content.transactionID, kAnyTransactionID);
    }
}

// A target path keeps quotes, spaces and letters beyond ASCII through the URL.
TEST(FinderWindowEvents, TargetURLNamesThePathUnchanged)
{
    // Supplies an existing parent folder; the oddly named folder inside it is not created, since
    // only the conversion between path and URL is tested.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.path() + QStringLiteral("/\"Qu'oted\" Ünïcødé 文件");
    const NSAppleEventDescriptorPtr event = finderWindowSetTargetEvent(kFinder, path);
    ASSERT_TRUE(event);
    // The new target travels in the data parameter; the direct object names the property being
    // written.
    const NSAppleEventDescriptorPtr url = event->paramDescriptorForKeyword(fourCharCode("data"));
    ASSERT_TRUE(url);
    EXPECT_EQ(url->descriptorType(), typeFileURL);
    // Decoding the URL has to undo the escaping exactly. Comparing paths, not URL text, leaves
    // open which characters are escaped.
    EXPECT_EQ(QUrl::fromEncoded(url->data()).toLocalFile(), path);
}

// Frestle writes its events with the event builder; the Finder reads what
// the Finder's contract encodes. Both must be the very same bytes.
TEST(FinderWindowEvents, EveryEventIsTheFinderContractsOwnByteForByte)
{
    using namespace desktop::contract;
    // Has a space, both kinds of quote and letters beyond ASCII, so a difference in escaping
    // between the two encoders would show in the target event.
    const QString folder = QStringLiteral("/tmp/A folder/\"Qu'oted\" Ünïcødé");
    // Includes both ends of the 16-bit range, where a widened or clamped field would change the
    // bytes.
    const QDRect bounds{-1, -32768, 32767, 0};
    // Left is the event Frestle builds, right the contract's event for the same request. A new
    // kind of event needs a row here as well as in the text table.
    const std::pair<NSAppleEventDescriptorPtr, AppleEvent> pairs[] = {
        {finderWindowMakeNewEvent(kFinder), makeWindowEvent(kFinder)},
        {finderWindowGetEvent(kFinder, pView), getPropertyEvent(kFinder, pView)},
        {finderWindowGetEvent(kFinder, pToolbarVisible), getPropertyEvent(kFinder, pToolbarVisible)},
        {finderWindowGetEvent(kFinder, pSidebarWidth), getPropertyEvent(kFinder, pSidebarWidth)},
        {finderWindowGetEvent(kFinder, pBounds), getPropertyEvent(kFinder, pBounds)},
        {finderWindowGetEvent(kFinder, pTarget), getPropertyEvent(kFinder, pTarget)},
        {finderWindowSetViewEvent(kFinder, kColumnView), setPropertyEvent(kFinder, pView, viewValue(kColumnView))},
        {finderWindowSetToolbarVisibleEvent(kFinder, true),
         setPropertyEvent(kFinder, pToolbarVisible, toolbarVisibleValue(true))},
        {finderWindowSetToolbarVisibleEvent(kFinder, false),
         setPropertyEvent(kFinder, pToolbarVisible, toolbarVisibleValue(false))},
        {finderWindowSetSidebarWidthEvent(kFinder, 180), setPropertyEvent(kFinder, pSidebarWidth, sidebarWidthValue(180))},
        {finderWindowSetBoundsEvent(kFinder, bounds), setPropertyEvent(kFinder, pBounds, boundsValue(bounds))},
        {finderWindowSetTargetEvent(kFinder, folder), setPropertyEvent(kFinder, pTarget, targetValue(folder))},
    };
    for (const auto &[built, contract] : pairs) {
        ASSERT_TRUE(built);
        QByteArray builtBytes;
        QByteArray contractBytes;
        // Both results are asserted, so that two failed flattenings cannot pass as two equal empty
        // arrays.
        ASSERT_EQ(AEFlattenDesc(built->aeDesc(), builtBytes), noErr);
        ASSERT_EQ(AEFlattenDesc(contract, contractBytes), noErr);
        // Hex makes differing bytes visible in a failure, and the event's text tells which pair it
        // was, as the rows carry no label.
        EXPECT_EQ(builtBytes.toHex().toStdString(), contractBytes.toHex().toStdString())
            << descriptorText(built->aeDesc()).toStdString();
    }
}

} // namespace

// The desktop's running applications (the Finder, Frestle and Frestle
// Manager) under events that a hostile or broken peer sends: empty, random,
// truncated, oversized, deeply nested and count-inflated bytes on the bus,
// well-formed events of the wrong types, and a burst of a thousand at once.
// Each must answer a normal request afterwards, and its peak memory must
// stay within a bound: what the wire form may cost to decode, 32 bytes per
// byte of the largest message decoded, plus the transport's own copies of
// the largest message carried (kTransportAllowanceKiB).
#include "DesktopProgram.h"
#include "PeerProbes.h"

#include "desktop/contract/FinderControlEvents.h"
#include "desktop/contract/FinderWindowEvents.h"
#include "desktop/contract/WindowProperties.h"
#include "desktop/contract/WindowSpecifiers.h"
#include "desktop/testing/PrivateDesktopTest.h"
#include "platform/appkit/WindowSnapshots.h"
#include "platform/appleevents/AEErrors.h"
#include "platform/appleevents/AEEventHandlers.h"
#include "platform/appleevents/AEFlatten.h"
#include "platform/appleevents/AEReceiver.h"
#include "platform/appleevents/AERegistry.h"
#include "platform/appleevents/AESend.h"
#include "platform/appleevents/DescriptorValues.h"
#include "platform/appleevents/FinderRegistry.h"
#include "platform/appleevents/QDRectangles.h"
#include "platform/bus/ApplicationRegistry.h"
#include "platform/bus/DesktopBus.h"
#include "platform/bus/SerialNumbers.h"
#include "platform/files/FileManagerErrors.h"
#include "platform/testing/TestEvents.h"

#include <QBuffer>
#include <QDir>
#include <QDBusConnection>
#include <QDBusPendingCall>
#include <QElapsedTimer>
#include <QImage>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QtEndian>

#include <sys/resource.h>

#include <gtest/gtest.h>

namespace {

using namespace desktop::contract;
using desktop::testing::callAppleEventMethod;
using desktop::testing::memoryKiB;
using platform::eventTo;
using platform::valueDesc;

const QString kFrestle = QStringLiteral(FRESTLE_APP);
const QString kManager = QStringLiteral(FRESTLE_MANAGER_APP);

// The bus hands the receiver a message of up to 17 MiB; the library reads
// it into a buffer, Qt copies it into a byte array: two copies of the
// largest message (16 MiB and a byte), and some slack for the allocator.
constexpr qint64 kLargestCarriedKiB = platform::kAEFlattenedSizeLimit / 1024 + 1;
constexpr qint64 kTransportAllowanceKiB = 3 * kLargestCarriedKiB;
constexpr qint64 kLargestDecodedBytes = 1024 * 1024;
constexpr qint64 kPeakAllowanceKiB =
    kTransportAllowanceKiB + platform::kAEUnflattenBytesPerMessageByte * kLargestDecodedBytes / 1024;

constexpr int kRawCallTimeoutMs = 30'000;
constexpr int kBurstConnections = 8;
constexpr qint32 kNormalRequestTimeoutTicks = 10 * 60;

// Raw wire-form pieces (the layout is in AEFlatten.cpp), for messages the
// flattener would never write.
void appendInteger(QByteArray &bytes, quint32 value, int width = 4)
{
    for (int shift = (width - 1) * 8; shift >= 0; shift -= 8)
        bytes.append(char(value >> shift));
}

QByteArray header()
{
    QByteArray bytes("AEDF");
    appendInteger(bytes, 1, 2);
    return bytes;
}

void appendListHead(QByteArray &bytes, quint32 count)
{
    bytes.append(char(1));
    appendInteger(bytes, typeAEList);
    appendInteger(bytes, count);
}

void appendBytesDescriptor(QByteArray &bytes, DescType type, const QByteArray &data)
{
    bytes.append(char(0));
    appendInteger(bytes, type);
    appendInteger(bytes, quint32(data.size()));
    bytes.append(data);
}

QByteArray flat(const AEDesc &desc)
{
    QByteArray bytes;
    EXPECT_EQ(AEFlattenDesc(desc, bytes), noErr);
    return bytes;
}

// An event of the target whose direct object, when given, is raw bytes of
// the wire form, so that what it holds is up to the caller. A flattened event
// without parameters ends with its parameter count.
QByteArray rawEvent(const ProcessSerialNumber &target, AEEventClass eventClass, AEEventID eventID,
                    const QByteArray &directObject = {})
{
    QByteArray bytes = flat(eventTo(target, eventClass, eventID));
    if (directObject.isEmpty())
        return bytes;
    bytes.chop(4);
    appendInteger(bytes, 1);
    appendInteger(bytes, keyDirectObject);
    return bytes + directObject;
}

QByteArray nestedLists(int depth, const QByteArray &innermost)
{
    QByteArray bytes;
    for (int i = 0; i < depth; ++i)
        appendListHead(bytes, 1);
    return bytes + innermost;
}

AEDesc bytesDesc(DescType type, const QByteArray &bytes)
{
    AEDesc desc;
    AECreateDesc(type, bytes, desc);
    return desc;
}

AEDesc textDesc(const char *text)
{
    return bytesDesc(typeChar, QByteArray(text));
}

AEDesc furlDesc(const QByteArray &url)
{
    return bytesDesc(typeFileURL, url);
}

struct Application {
    const char *name;
    ProcessSerialNumber psn;
    pid_t pid = 0;
    AppleEvent normal; // a request it serves
};

// Whether the application answers its normal request, without an error.
::testing::AssertionResult answers(const Application &application)
{
    AppleEvent reply;
    const OSStatus sent = AESendMessage(application.normal, reply, kAEWaitReply, kNormalRequestTimeoutTicks);
    if (sent != noErr)
        return ::testing::AssertionFailure() << application.name << " did not answer: " << sent;
    AEDesc error;
    if (AEGetParamDesc(reply, keyErrorNumber, typeSInt32, error) == noErr)
        return ::testing::AssertionFailure() << application.name << " answered with an error";
    return ::testing::AssertionSuccess();
}

// The bytes a peer may send that are no well-formed event, each with a name.
QList<std::pair<QString, QByteArray>> malformedMessages(const Application &application)
{
    QList<std::pair<QString, QByteArray>> messages;
    messages.append({QStringLiteral("empty"), QByteArray()});
    messages.append({QStringLiteral("a header only"), header()});
    messages.append({QStringLiteral("another version"), QByteArray("AEDF\0\2", 6) + flat(application.normal).mid(6)});

    QRandomGenerator random(20261216);
    for (const qsizetype size : {1, 7, 64, 4096, 1 << 20}) {
        QByteArray noise(size, '\0');
        random.fillRange(reinterpret_cast<quint32 *>(noise.data()), size / 4);
        messages.append({QStringLiteral("%1 random bytes").arg(size), noise});
        messages.append({QStringLiteral("a header and %1 random bytes").arg(size), header() + noise});
    }

    const QByteArray whole = flat(application.normal);
    for (qsizetype length = 0; length < whole.size(); ++length)
        messages.append({QStringLiteral("the normal request cut to %1 bytes").arg(length), whole.left(length)});
    messages.append({QStringLiteral("the normal request and a byte more"), whole + '\0'});

    // One byte over the limit, with a well-formed event at its start.
    messages.append({QStringLiteral("oversized"), whole + QByteArray(platform::kAEFlattenedSizeLimit - whole.size() + 1, '\0')});

    const QByteArray leaf = [] {
        QByteArray bytes;
        appendBytesDescriptor(bytes, typeSInt32, QByteArray(4, '\x01'));
        return bytes;
    }();
    messages.append({QStringLiteral("65 nested lists"), header() + nestedLists(65, leaf)});
    messages.append({QStringLiteral("an event with 64 nested lists in it"),
                     rawEvent(application.psn, kAEMiscStandards, kAEActivate, nestedLists(64, leaf))});
    messages.append({QStringLiteral("10000 nested lists"), header() + nestedLists(10'000, leaf)});

    // Counts that claim far more than the bytes hold.
    QByteArray inflated = header();
    appendListHead(inflated, 0x7FFF'FFFF);
    messages.append({QStringLiteral("a list claiming 2^31 items"), inflated + leaf});
    QByteArray eventCount = rawEvent(application.psn, kAEMiscStandards, kAEActivate);
    qToBigEndian<quint32>(0xFFFF'FFFF, eventCount.data() + eventCount.size() - 4);
    messages.append({QStringLiteral("an event claiming 2^32 parameters"), eventCount});
    // The nest of lists each claiming the rest of a MiB, as a decoder that
    // allocates before it reads would pay for at every level.
    QByteArray nest = header();
    for (int level = 0; level < 63; ++level)
        appendListHead(nest, quint32((kLargestDecodedBytes - nest.size()) / 9));
    nest.append(QByteArray(kLargestDecodedBytes - nest.size(), '\0'));
    messages.append({QStringLiteral("63 nested lists each claiming the rest of 1 MiB"), nest});
    QByteArray longBytes = header();
    longBytes.append(char(0));
    appendInteger(longBytes, typeChar);
    appendInteger(longBytes, 0xFFFF'FFF0);
    messages.append({QStringLiteral("bytes claiming 4 GiB"), longBytes + "short"});
    QByteArray unknownKind = header();
    unknownKind.append(char(9));
    appendInteger(unknownKind, typeNull);
    messages.append({QStringLiteral("an unknown kind"), unknownKind});
    return messages;
}

// Well-formed events of the wrong types, or out of range, for anything an
// application of the desktop handles.
struct TypedEvent {
    QString name;
    QByteArray bytes;
    OSErr finderAnswer; // the error number in the Finder's reply
};

QList<TypedEvent> wronglyTypedEvents(const Application &application)
{
    const ProcessSerialNumber &to = application.psn;
    QList<TypedEvent> events;
    const auto add = [&events](const char *name, const AppleEvent &event, OSErr finderAnswer) {
        events.append({QString::fromLatin1(name), flat(event), finderAnswer});
    };
    const auto withDirect = [&to](AEEventClass eventClass, AEEventID eventID, const AEDesc &direct) {
        AppleEvent event = eventTo(to, eventClass, eventID);
        AEPutParamDesc(event, keyDirectObject, direct);
        return event;
    };
    const auto setd = [&to](DescType property, const AEDesc &value) {
        return setPropertyEvent(to, property, value);
    };

    add("getd of a number", withDirect(kAECoreSuite, kAEGetData, valueDesc(typeSInt32, qint32(42))), errAENotAnObjSpec);
    add("getd of a text", withDirect(kAECoreSuite, kAEGetData, textDesc("window 1")), errAENotAnObjSpec);
    add("getd of window 2^31-1", withDirect(kAECoreSuite, kAEGetData, windowPropertySpecifier(0x7FFF'FFFF, pBounds)),
        errAENoSuchObject);
    add("getd of window -1", withDirect(kAECoreSuite, kAEGetData, windowPropertySpecifier(-1, pBounds)), errAENoSuchObject);
    add("getd of an unknown property", getPropertyEvent(to, fourCharCode("zzzz")), errAECantHandleClass);
    add("getd without a direct object", eventTo(to, kAECoreSuite, kAEGetData), errAENotAnObjSpec);
    add("setd of bounds as text", setd(pBounds, textDesc("0,0,100,100")), errAEWrongDataType);
    add("setd of bounds in 7 bytes", setd(pBounds, bytesDesc(typeQDRectangle, QByteArray(7, '\0'))), errAEWrongDataType);
    add("setd of empty bounds", setd(pBounds, platform::qdRectDesc({100, 100, 100, 100})), errAEWrongDataType);
    add("setd of a view as a number", setd(pView, valueDesc(typeSInt32, qint32(5))), errAEWrongDataType);
    add("setd of an unknown view", setd(pView, valueDesc(typeEnumerated, fourCharCode("zzzz"))), errAEWrongDataType);
    add("setd of a sidebar of -1", setd(pSidebarWidth, valueDesc(typeSInt32, qint32(-1))), errAEWrongDataType);
    add("setd of a sidebar of 2^31-1", setd(pSidebarWidth, valueDesc(typeSInt32, qint32(0x7FFF'FFFF))), noErr);
    add("setd of a web target", setd(pTarget, furlDesc("http://example.com/")), errAEWrongDataType);
    add("setd of a target that is no URL", setd(pTarget, furlDesc("\x01\x02 not a url")), errAEWrongDataType);
    add("setd of a target named by bytes", setd(pTarget, furlDesc("file:///tmp/%FF%FE")), bdNamErr);
    add("setd without data", withDirect(kAECoreSuite, kAESetData, windowPropertySpecifier(1, pBounds)), errAEParamMissed);
    add("crel of a number", [&] {
        AppleEvent event = eventTo(to, kAECoreSuite, kAECreateElement);
        AEPutParamDesc(event, keyAEObjectClass, valueDesc(typeSInt32, qint32(1)));
        return event;
    }(), errAECantHandleClass);
    add("crel without a class", eventTo(to, kAECoreSuite, kAECreateElement), errAEParamMissed);
    AEDescList list;
    AECreateList(false, list);
    AEPutDesc(list, 0, textDesc("Frestle"));
    add("a click on a list", withDirect(platform::kStandInEventClass, kClickToolbarItemEventID, list), errAEParamMissed);
    add("a click on a number", withDirect(platform::kStandInEventClass, kClickToolbarItemEventID,
                                          valueDesc(typeSInt32, qint32(1))), errAEParamMissed);
    add("a toolbar item as text", withDirect(platform::kStandInEventClass, kAddToolbarItemEventID, textDesc("/")),
        errAEParamMissed);
    add("a toolbar item on the web", withDirect(platform::kStandInEventClass, kAddToolbarItemEventID,
                                                furlDesc("https://example.com/x.app")), errAEWrongDataType);
    add("a snapshot with a direct object", withDirect(platform::kStandInEventClass, platform::kSnapshotEventID, list),
        noErr);
    add("an activation with a MiB of text",
        withDirect(kAEMiscStandards, kAEActivate, bytesDesc(typeChar, QByteArray(1 << 20, 'x'))), noErr);
    add("an update of a number", withDirect(kAEFinderSuite, kAEUpdate, valueDesc(typeSInt32, qint32(7))), noErr);
    add("an event nobody handles", eventTo(to, fourCharCode("zzzz"), fourCharCode("zzzz")), errAEEventNotHandled);
    // Addressed elsewhere: the bus delivered it here, so it is served here.
    AppleEvent elsewhere = eventTo({0, 0}, kAECoreSuite, kAEGetData);
    AEPutParamDesc(elsewhere, keyDirectObject, windowPropertySpecifier(1, pBounds));
    add("an event addressed to no process", elsewhere, noErr);
    return events;
}

class HostileEvents : public desktop::testing::PrivateDesktopTest
{
protected:
    HostileEvents() : PrivateDesktopTest(desktop::testing::DesktopFinder::Started) {}

    void SetUp() override
    {
        PrivateDesktopTest::SetUp();
        if (HasFatalFailure())
            return;
        // The manager's scan stays in the test's home.
        session().setEnvironment("PLATFORM_METADATA_SCOPE", home());
        ASSERT_TRUE(std::holds_alternative<AppleEvent>(sendAndWait(makeWindowEvent(finderPSN()))));
        const std::optional<ProcessSerialNumber> frestle = launch(kFrestle);
        const std::optional<ProcessSerialNumber> manager = launch(kManager);
        ASSERT_TRUE(frestle && manager);
        applications = {
            {"the Finder", finderPSN(), 0, standInEvent(finderPSN(), kListWindowsEventID)},
            {"Frestle", *frestle, 0, eventTo(*frestle, kAEMiscStandards, kAEActivate)},
            {"Frestle Manager", *manager, 0, eventTo(*manager, platform::kStandInEventClass, platform::kSnapshotEventID)},
        };
        for (Application &application : applications) {
            const std::optional<pid_t> pid = desktop::testing::pidOf(application.psn);
            ASSERT_TRUE(pid) << application.name;
            application.pid = *pid;
            ASSERT_TRUE(answers(application));
        }
    }

    QList<WindowProperties> finderWindows()
    {
        const std::variant<AppleEvent, OSErr> reply = sendAndWait(standInEvent(finderPSN(), kListWindowsEventID));
        const std::optional<QList<AEDesc>> records =
            std::holds_alternative<AppleEvent>(reply) ? listOfReply(std::get<AppleEvent>(reply)) : std::nullopt;
        QList<WindowProperties> windows;
        for (const AEDesc &record : records.value_or(QList<AEDesc>())) {
            if (const std::optional<ListedWindow> window = listedWindowOfRecord(record))
                windows.append(window->properties);
        }
        return windows;
    }

    // The application is still there, and its peak memory grew by no more
    // than the stated bound since it was peakBefore; the growth is recorded.
    void expectPeakGrowthWithinAllowance(const Application &application, qint64 peakBefore)
    {
        const std::optional<qint64> peakAfter = memoryKiB(application.pid, "VmHWM");
        ASSERT_TRUE(peakAfter) << "it is gone";
        EXPECT_LE(*peakAfter - peakBefore, kPeakAllowanceKiB);
        RecordProperty(QStringLiteral("%1 peak growth KiB").arg(QLatin1String(application.name)).toStdString(),
                       int(*peakAfter - peakBefore));
    }

    // The error of a send or of its reply.
    static OSErr sentError(const AppleEvent &event)
    {
        const std::variant<AppleEvent, OSErr> reply = sendAndWait(event);
        return std::holds_alternative<OSErr>(reply) ? std::get<OSErr>(reply) : noErr;
    }

    QList<Application> applications;
};

TEST_F(HostileEvents, EveryApplicationRefusesBrokenBytesAndGoesOn)
{
    for (const Application &application : applications) {
        SCOPED_TRACE(application.name);
        const std::optional<qint64> peakBefore = memoryKiB(application.pid, "VmHWM");
        ASSERT_TRUE(peakBefore);
        for (const auto &[name, bytes] : malformedMessages(application)) {
            const QDBusMessage answer = callAppleEventMethod(application.psn, bytes, kRawCallTimeoutMs);
            EXPECT_EQ(answer.type(), QDBusMessage::ErrorMessage) << qPrintable(name);
            EXPECT_EQ(answer.errorName(), platform::kMalformedError) << qPrintable(name) << ": " << qPrintable(answer.errorMessage());
        }
        EXPECT_TRUE(answers(application));
        expectPeakGrowthWithinAllowance(application, *peakBefore);
    }
}

TEST_F(HostileEvents, WronglyTypedEventsAreAnsweredWithErrorsAndChangeNothingElse)
{
    const QList<WindowProperties> windowsBefore = finderWindows();
    ASSERT_EQ(windowsBefore.size(), 1);
    for (const Application &application : applications) {
        SCOPED_TRACE(application.name);
        const std::optional<qint64> peakBefore = memoryKiB(application.pid, "VmHWM");
        ASSERT_TRUE(peakBefore);
        const bool isFinder = application.psn == finderPSN();
        for (const TypedEvent &event : wronglyTypedEvents(application)) {
            const QDBusMessage answer = callAppleEventMethod(application.psn, event.bytes, kRawCallTimeoutMs);
            // Served: the reply is an event, its error number inside.
            ASSERT_EQ(answer.type(), QDBusMessage::ReplyMessage) << qPrintable(event.name) << ": " << qPrintable(answer.errorMessage());
            AEDesc reply;
            ASSERT_EQ(AEUnflattenDesc(answer.arguments().value(0).toByteArray(), reply), noErr) << qPrintable(event.name);
            AEDesc number;
            const OSErr error = AEGetParamDesc(reply, keyErrorNumber, typeSInt32, number) == noErr
                                    ? OSErr(platform::scalarOf<qint32>(number, typeSInt32).value_or(0))
                                    : noErr;
            if (isFinder) {
                EXPECT_EQ(error, event.finderAnswer) << qPrintable(event.name);
            }
        }
        EXPECT_TRUE(answers(application));
        expectPeakGrowthWithinAllowance(application, *peakBefore);
    }
    // The Finder's one window is as it was, but for the sidebar's width,
    // which may be as wide as a number goes.
    QList<WindowProperties> after = finderWindows();
    ASSERT_EQ(after.size(), 1);
    after[0].sidebarWidth = windowsBefore.value(0).sidebarWidth;
    EXPECT_EQ(after, windowsBefore);
}

TEST_F(HostileEvents, ABurstOfAThousandLeavesEveryApplicationAnswering)
{
    for (const Application &application : applications) {
        SCOPED_TRACE(application.name);
        QList<QByteArray> mixed;
        for (const auto &[name, bytes] : malformedMessages(application)) {
            if (bytes.size() <= 64 * 1024)
                mixed.append(bytes);
        }
        for (const TypedEvent &event : wronglyTypedEvents(application)) {
            if (event.bytes.size() <= 64 * 1024)
                mixed.append(event.bytes);
        }
        const std::optional<qint64> peakBefore = memoryKiB(application.pid, "VmHWM");
        ASSERT_TRUE(peakBefore);
        // The bus lets one connection wait for at most 128 replies, so the
        // thousand come from eight connections at once.
        QList<QDBusConnection> senders;
        for (int i = 0; i < kBurstConnections; ++i)
            senders.append(QDBusConnection::connectToBus(session().busAddress(), QStringLiteral("burst %1").arg(i)));
        const auto disconnect = qScopeGuard([] {
            for (int i = 0; i < kBurstConnections; ++i)
                QDBusConnection::disconnectFromBus(QStringLiteral("burst %1").arg(i));
        });
        QList<QDBusPendingCall> calls;
        for (int i = 0; i < 1000; ++i) {
            QDBusMessage call = QDBusMessage::createMethodCall(platform::busNameOfSerialNumber(application.psn),
                                                               platform::kAppleEventsObjectPath,
                                                               platform::kAppleEventsInterface, QStringLiteral("Handle"));
            call << mixed[i % mixed.size()];
            calls.append(senders[i % kBurstConnections].asyncCall(call, kRawCallTimeoutMs));
        }
        ASSERT_TRUE(waitUntil([&calls] {
            return std::all_of(calls.cbegin(), calls.cend(), [](const QDBusPendingCall &call) { return call.isFinished(); });
        }, std::chrono::seconds(60)));
        int answered = 0;
        for (const QDBusPendingCall &call : calls) {
            const QDBusMessage reply = call.reply();
            // Every message got its answer from the application itself:
            // a reply or its refusal of broken bytes.
            if (reply.type() == QDBusMessage::ReplyMessage || reply.errorName() == platform::kMalformedError)
                ++answered;
            else
                ADD_FAILURE() << qPrintable(reply.errorName()) << ": " << qPrintable(reply.errorMessage());
        }
        EXPECT_EQ(answered, 1000);
        QElapsedTimer answer;
        answer.start();
        EXPECT_TRUE(answers(application));
        RecordProperty(QStringLiteral("%1 normal request after the burst ms").arg(QLatin1String(application.name)).toStdString(),
                       int(answer.elapsed()));
        expectPeakGrowthWithinAllowance(application, *peakBefore);
    }
}

// A window as large as a write asks would cost its width x height x 4
// bytes of image: the Finder bounds it, whatever the write says.
TEST_F(HostileEvents, AHugeWindowIsCutToTheLargestWindowAndItsImageWithIt)
{
    const Application &finder = applications.first();
    const std::optional<qint64> peakBefore = memoryKiB(finder.pid, "VmHWM");
    ASSERT_TRUE(peakBefore);
    ASSERT_TRUE(std::holds_alternative<AppleEvent>(
        sendAndWait(setPropertyEvent(finderPSN(), pBounds, platform::qdRectDesc({0, 0, 20000, 20000})))));
    const QDRect bounded{0, 0, kMaxWindowExtent, kMaxWindowExtent};

    const std::variant<AppleEvent, OSErr> read = sendAndWait(getPropertyEvent(finderPSN(), pBounds));
    ASSERT_TRUE(std::holds_alternative<AppleEvent>(read));
    AEDesc value;
    ASSERT_EQ(AEGetParamDesc(std::get<AppleEvent>(read), keyDirectObject, typeWildCard, value), noErr);
    EXPECT_EQ(platform::qdRectOfDesc(value), bounded);

    // The widgets themselves, as the snapshot renders them.
    AppleEvent snapshot;
    ASSERT_EQ(AESendMessage(eventTo(finderPSN(), platform::kStandInEventClass, platform::kSnapshotEventID), snapshot,
                            kAEWaitReply, kNormalRequestTimeoutTicks),
              noErr);
    const QList<platform::WindowSnapshot> windows = platform::windowSnapshotsOfReply(snapshot);
    ASSERT_EQ(windows.size(), 1);
    EXPECT_EQ(windows[0].bounds, QRect(0, 0, kMaxWindowExtent, kMaxWindowExtent));
    const QImage image = platform::windowSnapshotImage(windows[0], QRect(0, 0, 16, 16));
    EXPECT_EQ(image.size(), QSize(16, 16)) << "the image is the window's size";

    // The window's image and the snapshot's rendering of it, with room for
    // the PNG: three images of the largest window at most.
    const std::optional<qint64> peakAfter = memoryKiB(finder.pid, "VmHWM");
    ASSERT_TRUE(peakAfter);
    EXPECT_LE(*peakAfter - *peakBefore, 3 * qint64(kMaxWindowExtent) * kMaxWindowExtent * 4 / 1024);
    RecordProperty("the Finder peak growth KiB", int(*peakAfter - *peakBefore));
    EXPECT_TRUE(answers(finder));
}

// However many windows are asked for, and however large, the Finder's
// windows stay within their area together and their number; what would go
// beyond is refused, and a window made smaller makes room again.
TEST_F(HostileEvents, TheFindersWindowsStayWithinTheirArea)
{
    const AEDesc largest = platform::qdRectDesc({0, 0, kMaxWindowExtent, kMaxWindowExtent});
    const AEDesc small = platform::qdRectDesc({0, 0, 400, 700});
    // Two windows of the largest size fill the area exactly.
    ASSERT_EQ(sentError(setPropertyEvent(finderPSN(), pBounds, largest)), noErr);
    ASSERT_EQ(sentError(makeWindowEvent(finderPSN())), noErr);
    ASSERT_EQ(sentError(setPropertyEvent(finderPSN(), pBounds, largest)), noErr);
    EXPECT_EQ(sentError(makeWindowEvent(finderPSN())), memFullErr);
    EXPECT_EQ(finderWindows().size(), 2);

    ASSERT_EQ(sentError(setPropertyEvent(finderPSN(), pBounds, small)), noErr);
    ASSERT_EQ(sentError(makeWindowEvent(finderPSN())), noErr);
    const QDRect made = finderWindows().first().bounds;
    EXPECT_EQ(sentError(setPropertyEvent(finderPSN(), pBounds, largest)), memFullErr);
    EXPECT_EQ(finderWindows().first().bounds, made) << "a refused write changes nothing";
    EXPECT_TRUE(answers(applications.first()));
}

TEST_F(HostileEvents, TheFindersWindowsStayWithinTheirNumber)
{
    OSErr made = noErr;
    for (qsizetype asked = 0; asked < 2 * kMaxFinderWindows && made == noErr; ++asked)
        made = sentError(makeWindowEvent(finderPSN()));
    EXPECT_EQ(made, memFullErr);
    EXPECT_EQ(finderWindows().size(), kMaxFinderWindows);
    EXPECT_TRUE(answers(applications.first()));

    // A user who asks for one more is told why, and what to do.
    const QString folder = home() + QStringLiteral("/one more");
    ASSERT_TRUE(QDir().mkpath(folder));
    const ProgramRun open = runDesktop({QStringLiteral("finder"), QStringLiteral("open"), folder});
    EXPECT_EQ(open.status, 1);
    EXPECT_EQ(open.errors, QStringLiteral("desktop: finder open: cannot make a window: the application has no room for "
                                          "it; close some of its windows or make them smaller (error -108)\n"));
}

// An application that answers the screenshot's request with snapshots
// meant to exhaust whoever decodes them: PNGs that are small on the wire and
// large decoded, one larger than its window, one larger than any window.
// The screenshot decodes one window at a time, and only a snapshot that is
// its window's size.
class HostileSnapshots : public desktop::testing::PrivateDesktopTest
{
};

TEST_F(HostileSnapshots, AScreenshotDecodesOneWindowAtATime)
{
    constexpr int kWindows = 20;
    const QSize large(6000, 5000); // 120 MB decoded, about 100 KB as PNG
    QByteArray png;
    {
        QImage image(large, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QBuffer buffer(&png);
        ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG"));
    }
    const auto snapshot = [&png](const QDRect &bounds) {
        AERecord record;
        AECreateList(true, record);
        AEPutParamDesc(record, platform::kSnapshotBoundsKey, platform::qdRectDesc(bounds));
        AEPutParamDesc(record, platform::kSnapshotTitleKey, textDesc("hostile"));
        AEPutParamDesc(record, platform::kSnapshotImageKey, bytesDesc(platform::typePNG, png));
        return record;
    };
    AEDescList windows;
    AECreateList(false, windows);
    for (int i = 0; i < kWindows; ++i)
        AEPutDesc(windows, 0, snapshot({0, 0, qint16(large.height()), qint16(large.width())}));
    AEPutDesc(windows, 0, snapshot({0, 0, 100, 100}));               // not its window's size
    AEPutDesc(windows, 0, snapshot({-20000, -20000, 20000, 20000})); // larger than a window may be
    AEInstallEventHandler(platform::kStandInEventClass, platform::kSnapshotEventID,
                          [&windows](const AppleEvent &, AppleEvent &reply) {
                              return AEPutParamDesc(reply, keyDirectObject, windows);
                          });
    platform::AEReceiver receiver;
    ASSERT_TRUE(receiver.exportOn(platform::desktopBus()));
    platform::serveAppleEvents();
    ASSERT_TRUE(platform::announceApplication());
    const auto stop = qScopeGuard([] {
        platform::setFlattenedEventHandler({});
        AERemoveEventHandler(platform::kStandInEventClass, platform::kSnapshotEventID);
    });

    QProcess screenshot;
    screenshot.start(QStringLiteral(FRESTLE_DESKTOP_PROGRAM),
                     {QStringLiteral("screenshot"), home() + QStringLiteral("/desktop.png")});
    ASSERT_TRUE(screenshot.waitForStarted());
    // This process serves the request while the command runs.
    ASSERT_TRUE(waitUntil([&screenshot] { return screenshot.state() == QProcess::NotRunning; }, std::chrono::seconds(60)));
    EXPECT_EQ(screenshot.exitCode(), 0) << screenshot.readAllStandardError().constData();
    const QImage picture(home() + QStringLiteral("/desktop.png"));
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.pixelColor(700, 500), QColor(Qt::darkCyan)) << "the windows are drawn";

    // The screenshot is the only child that has ended: its peak is theirs.
    rusage children{};
    ASSERT_EQ(::getrusage(RUSAGE_CHILDREN, &children), 0);
    const qint64 decodedAtOnceKiB = kWindows * qint64(large.width()) * large.height() * 4 / 1024;
    EXPECT_LT(children.ru_maxrss, decodedAtOnceKiB / 4) << "the windows were decoded all at once";
    RecordProperty("screenshot peak KiB", int(children.ru_maxrss));
}

} // namespace

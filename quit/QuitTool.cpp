#include "quit/QuitTool.h"

#include "platform/appleevents/AESend.h"
#include "platform/processes/Processes.h"
#include "platform/processes/SerialNumbers.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

const QString kFrestleBundleIdentifier = QStringLiteral("com.quillfen.frestle");
constexpr AEEventClass kCoreEventClass = fourCharCode("aevt");
constexpr AEEventID kAEQuitApplication = fourCharCode("quit");
constexpr int kWaitChecks = 6;
constexpr std::chrono::milliseconds kWaitInterval(200);

OSStatus sendQuitEvent(const ProcessSerialNumber &psn)
{
    AEAddressDesc target;
    AECreateDesc(typeProcessSerialNumber, QByteArrayView(reinterpret_cast<const char *>(&psn), sizeof psn), target);
    AppleEvent event;
    AECreateAppleEvent(kCoreEventClass, kAEQuitApplication, &target, kAutoGenerateReturnID, kAnyTransactionID,
                       event);
    AppleEvent reply;
    AECreateDesc(typeNull, {}, reply);
    const OSStatus status = AESendMessage(event, reply, kAEWaitReply, kAEDefaultTimeout);
    AEDisposeDesc(reply);
    return status;
}

} // namespace

QList<quint64> getPSNsToQuit()
{
    QList<quint64> copies;
    ProcessSerialNumber psn{kNoProcess, kNoProcess};
    while (GetNextProcess(&psn) == noErr) {
        const std::optional<QVariantMap> information =
            ProcessInformationCopyDictionary(&psn, kProcessDictionaryIncludeAllInformationMask);
        if (information && information->value(kCFBundleIdentifierKey).toString() == kFrestleBundleIdentifier)
            copies.append(platform::packSerialNumber(psn));
    }
    return copies;
}

void quitAllCopies()
{
    bool anySent = false;
    for (const quint64 packed : getPSNsToQuit()) {
        const bool sent = sendQuitEvent(platform::unpackSerialNumber(packed)) == noErr;
        std::printf("Quitting Frestle %s.\n", sent ? "succeeded" : "failed");
        std::fflush(stdout);
        anySent = anySent || sent;
    }
    if (!anySent)
        return;
    for (int check = 0; check < kWaitChecks; ++check) {
        std::this_thread::sleep_for(kWaitInterval);
        if (getPSNsToQuit().isEmpty())
            break;
    }
    // A fresh walk decides: a copy started during the wait counts too.
    if (!getPSNsToQuit().isEmpty())
        std::printf("ERROR: Could not quit all Frestle processes.\n");
}

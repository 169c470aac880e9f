/*
 * Finds copies by walking the process list, asks each in turn to quit and waits for its reply,
 * then repeats the walk until none is left or the checks run out.
 */
#include "quit/QuitTool.h"

#include "platform/bus/SerialNumbers.h"
#include "platform/processes/Processes.h"
#include "platform/processes/QuitEvent.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

const QString kFrestleBundleIdentifier = QStringLiteral("com.quillfen.frestle");
constexpr int kWaitChecks = 6;
constexpr std::chrono::milliseconds kWaitInterval(200);

} // namespace

QList<quint64> getPSNsToQuit()
{
    QList<quint64> copies;
    ProcessSerialNumber psn{kNoProcess, kNoProcess};
    // The walk starts from kNoProcess; any result but noErr ends it, keeping the copies found so
    // far.
    while (GetNextProcess(&psn) == noErr) {
        const std::optional<QVariantMap> information =
            ProcessInformationCopyDictionary(&psn, kProcessDictionaryIncludeAllInformationMask);
        if (information && information->value(kCFBundleIdentifierKey).toString() == kFrestleBundleIdentifier)
            copies.append(platform::packSerialNumber(psn));
    }
    return copies;
}

bool quitAllCopies()
{
    bool anySent = false;
    bool allSent = true;
    // The list is complete before the first send, so copies that quit cannot disturb the walk.
    for (const quint64 packed : getPSNsToQuit()) {
        const bool sent =
            platform::sendQuitEvent(platform::unpackSerialNumber(packed), platform::ReplyWait::WaitReply) == noErr;
        std::printf("Quitting Frestle %s.\n", sent ? "succeeded" : "failed");
        std::fflush(stdout);
        anySent = anySent || sent;
        allSent = allSent && sent;
    }
    // With no copies this is true, with only failed sends false.
    if (!anySent)
        return allSent;
    for (int check = 0; check < kWaitChecks; ++check) {
        std::this_thread::sleep_for(kWaitInterval);
        if (getPSNsToQuit().isEmpty())
            break;
    }
    // A fresh walk decides: a copy started during the wait counts too.
    if (!getPSNsToQuit().isEmpty()) {
        std::printf("ERROR: Could not quit all Frestle processes.\n");
        return false;
    }
    // One failed send keeps this false even when that copy has since gone.
    return allSent;
}

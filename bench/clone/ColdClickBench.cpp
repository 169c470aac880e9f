// A click on Frestle in a Finder window's toolbar while Frestle is not
// running, until its copy of the window is done (the Finder launches
// Frestle, which clones the front window), against one `desktop finder open`
// until its window is set (a process started that makes a Finder window and
// sets its folder). Both start a process that sends the Finder its events;
// both end when the Finder's window list shows the new window on the folder.
// Alternating runs on a private desktop, medians to standard output as
// "name value" lines.
//
// usage: bench_cold_click [RUNS] [--frestle PATH]
// --frestle times another build's Frestle.app with this desktop.

#include "desktop/contract/FinderControlEvents.h"
#include "desktop/contract/FinderWindowEvents.h"
#include "desktop/contract/WindowProperties.h"
#include "desktop/session/PrivateDesktop.h"
#include "platform/appleevents/AERegistry.h"
#include "platform/appleevents/AESend.h"
#include "platform/appleevents/DescriptorValues.h"
#include "platform/appleevents/NSAppleEventDescriptor.h"
#include "platform/processes/ProcessLookup.h"
#include "platform/processes/Processes.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using namespace desktop::contract;

double medianMs(std::vector<qint64> nanoseconds)
{
    std::sort(nanoseconds.begin(), nanoseconds.end());
    return nanoseconds[nanoseconds.size() / 2] / 1e6;
}

bool send(const AppleEvent &event, AppleEvent *reply = nullptr)
{
    AppleEvent answer;
    const bool sent = AESendMessage(event, answer, kAEWaitReply, kAEDefaultTimeout) == noErr;
    if (reply)
        *reply = std::move(answer);
    return sent;
}

// The Finder's windows, front first: their folders.
QStringList windowTargets(const ProcessSerialNumber &finder)
{
    AppleEvent reply;
    if (!send(standInEvent(finder, kListWindowsEventID), &reply))
        return {};
    QStringList targets;
    for (const AEDesc &record : listOfReply(reply).value_or(QList<AEDesc>())) {
        if (const std::optional<ListedWindow> window = listedWindowOfRecord(record))
            targets.append(window->properties.target);
    }
    return targets;
}

// Until the Finder lists one more window, in front, on the folder. Both
// sides are watched the same way, from their start, every half millisecond,
// so that the asking costs each the same share of the Finder's time.
bool waitForNewWindow(const ProcessSerialNumber &finder, qsizetype before, const QString &folder)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        const QStringList targets = windowTargets(finder);
        if (targets.size() == before + 1 && targets.first() == folder)
            return true;
        if (clock.hasExpired(30000))
            return false;
        QThread::usleep(500);
    }
}

// Past the Finder's widget update for the window made last (30 ms after it).
void settle(const ProcessSerialNumber &finder)
{
    QThread::msleep(45);
    windowTargets(finder);
}

int fail(const char *what)
{
    std::fprintf(stderr, "bench_cold_click: %s\n", what);
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QStringList arguments = application.arguments().mid(1);
    QString frestle = QStringLiteral(FRESTLE_APP);
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--frestle")); at >= 0 && at + 1 < arguments.size()) {
        frestle = QDir(arguments[at + 1]).absolutePath();
        arguments.remove(at, 2);
    }
    const int runs = arguments.isEmpty() ? 20 : arguments.first().toInt();
    if (runs < 1 || arguments.size() > 1)
        return fail("usage: bench_cold_click [RUNS] [--frestle PATH]");

    QTemporaryDir home;
    QString error;
    const auto desktop = desktop::PrivateDesktop::start(home.path(), QStringLiteral("1440x900"), &error);
    if (!desktop)
        return fail(qPrintable(error));
    const std::optional<ProcessSerialNumber> finder = desktop::startFinder(&error);
    if (!finder)
        return fail(qPrintable(error));

    const QString folder = QDir(home.path()).canonicalPath() + QStringLiteral("/Bench");
    QDir().mkpath(folder);
    AppleEvent addItem = standInEvent(*finder, kAddToolbarItemEventID);
    AEPutParamDesc(addItem, keyDirectObject, targetValue(frestle));
    if (!send(makeWindowEvent(*finder)) || !send(setPropertyEvent(*finder, pTarget, targetValue(folder)))
        || !send(addItem))
        return fail("no Finder window with Frestle in its toolbar");
    AppleEvent click = standInEvent(*finder, kClickToolbarItemEventID);
    AEPutParamDesc(click, keyDirectObject, NSAppleEventDescriptor::descriptorWithString(QStringLiteral("Frestle"))->aeDesc());
    const QString desktopProgram = QStringLiteral(FRESTLE_DESKTOP_PROGRAM);
    const QStringList open = {QStringLiteral("finder"), QStringLiteral("open"), folder};

    std::vector<qint64> clicks;
    std::vector<qint64> launches; // until the Finder has started Frestle and answers the click
    std::vector<qint64> opens;
    QElapsedTimer clock;
    for (int run = -1; run < runs; ++run) { // run -1 warms the caches of both
        settle(*finder);
        qsizetype before = windowTargets(*finder).size();
        clock.start();
        if (!send(click))
            return fail("the click failed");
        if (run >= 0)
            launches.push_back(clock.nsecsElapsed());
        if (!waitForNewWindow(*finder, before, folder))
            return fail("no copy came");
        if (run >= 0)
            clicks.push_back(clock.nsecsElapsed());

        // Frestle ends, so that the next click launches it again.
        const std::optional<ProcessSerialNumber> running =
            platform::firstApplicationWithBundleIdentifier(QStringLiteral("com.quillfen.frestle"));
        if (!running || !send(platform::eventTo(*running, kCoreEventClass, kAEQuitApplication)))
            return fail("Frestle did not quit");
        ProcessSerialNumber gone = *running;
        while (ProcessInformationCopyDictionary(&gone, kProcessDictionaryIncludeAllInformationMask))
            QThread::msleep(1);

        settle(*finder);
        before = windowTargets(*finder).size();
        clock.start();
        QProcess opener;
        opener.start(desktopProgram, open);
        if (!waitForNewWindow(*finder, before, folder))
            return fail("no window came");
        if (run >= 0)
            opens.push_back(clock.nsecsElapsed());
        if (!opener.waitForFinished(30000) || opener.exitCode() != 0)
            return fail("desktop finder open failed");
    }

    const double click_ = medianMs(clicks);
    const double open_ = medianMs(opens);
    std::printf("frestle %s\n", qPrintable(frestle));
    std::printf("runs %d alternating\n", runs);
    std::printf("cold_click_until_copy_done_median_ms %.2f\n", click_);
    std::printf("of_which_the_finder_launching_frestle_median_ms %.2f\n", medianMs(launches));
    std::printf("finder_open_until_window_set_median_ms %.2f\n", open_);
    std::printf("ratio %.2f (goal at most 1.5)\n", click_ / open_);
    return 0;
}

/*
 * Finds an application bundle by path or identifier, brings a running copy to the front or starts
 * a detached process, and can wait until that process joins the bus. launchApplication resolves
 * the bundle first, then looks for a running copy unless a new one was asked for, and only then
 * starts one with the environment from launchEnvironment. It may return a pid before the
 * application has announced itself, so a caller that needs the serial number passes that pid to
 * waitForApplication.
 */
#include "platform/processes/ApplicationLaunch.h"

#include "platform/foundation/SystemLog.h"
#include "platform/processes/ApplicationRegistry.h"
#include "platform/processes/Bundles.h"
#include "platform/processes/DesktopBus.h"
#include "platform/processes/ProcessInformation.h"
#include "platform/processes/Processes.h"
#include "platform/processes/SerialNumbers.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

namespace {

// Lists in name order, so which of two bundles with the same identifier wins does not depend on
// the file system's order.
QStringList bundlesIn(const QString &folder)
{
    QStringList bundles;
    const QDir dir(folder);
    for (const QFileInfo &entry : dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        if (entry.fileName().endsWith(QLatin1String(".app")))
            bundles.append(entry.absoluteFilePath());
    }
    return bundles;
}

// A running application of the bundle: the same bundle folder, or, when
// launched by identifier, the same identifier.
std::optional<ProcessSerialNumber> runningApplication(const QString &key, const QString &informationKey)
{
    // The walk starts from the default serial number, and each GetNextProcess call moves psn on; a
    // process that gives no information is skipped.
    ProcessSerialNumber psn;
    while (GetNextProcess(&psn) == noErr) {
        const std::optional<QVariantMap> information = ProcessInformationCopyDictionary(&psn, kProcessDictionaryIncludeAllInformationMask);
        if (information && information->value(informationKey).toString() == key)
            return psn;
    }
    return std::nullopt;
}

QProcessEnvironment launchEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString variable = QString::fromLatin1(platform::kParentPSNVariable);
    ProcessSerialNumber launcher;
    if (platform::isAnnouncedApplication() && GetCurrentProcess(&launcher) == noErr)
        environment.insert(variable, platform::busNameOfSerialNumber(launcher));
    else
        environment.remove(variable); // whoever launched us is not our child's parent
    return environment;
}

} // namespace

namespace platform {

QStringList applicationFolders()
{
    QStringList folders = qEnvironmentVariable("FRESTLE_APPLICATION_PATH").split(u':', Qt::SkipEmptyParts);
    folders << QDir::homePath() + QStringLiteral("/Applications") << QStringLiteral("/Applications")
            << QStringLiteral(FRESTLE_BUILD_APPLICATIONS_DIR);
    return folders;
}

std::optional<QString> findApplication(const QString &bundleIdentifier)
{
    for (const QString &folder : applicationFolders()) {
        QStringList candidates = bundlesIn(folder);
        // Looks one level down but not into .app folders. These bundles come after those directly
        // in the folder: if Utilities/A.app and Z.app both match, Z.app is returned.
        for (const QFileInfo &sub : QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
            if (!sub.fileName().endsWith(QLatin1String(".app")))
                candidates << bundlesIn(sub.absoluteFilePath());
        }
        for (const QString &bundle : candidates) {
            // A bundle without an identifier gives nullopt, which equals no string, not even an
            // empty one.
            if (platform::bundleIdentifier(bundle) == bundleIdentifier)
                return bundle;
        }
    }
    return std::nullopt;
}

std::optional<LaunchedApplication> launchApplication(const QString &pathOrBundleIdentifier, LaunchInstance instance)
{
    const bool byPath = pathOrBundleIdentifier.startsWith(u'/');
    // canonicalFilePath resolves links, so the result can equal the path found for a running
    // process. It is empty when nothing exists there, hence the isEmpty test below.
    const std::optional<QString> bundle = byPath ? std::optional(QFileInfo(pathOrBundleIdentifier).canonicalFilePath())
                                                 : findApplication(pathOrBundleIdentifier);
    if (!bundle || bundle->isEmpty()) {
        NSLogLine(QStringLiteral("No application ") + pathOrBundleIdentifier);
        return std::nullopt;
    }
    if (instance == LaunchInstance::ReuseRunning) {
        const std::optional<ProcessSerialNumber> running = byPath
            ? runningApplication(*bundle, kProcessBundlePathKey)
            : runningApplication(pathOrBundleIdentifier, kCFBundleIdentifierKey);
        pid_t pid = 0;
        // If GetProcessPID fails, say because the copy has just ended, control falls through to a
        // fresh launch.
        if (running && GetProcessPID(&*running, &pid) == noErr) {
            SetFrontProcess(&*running);
            return LaunchedApplication{pid, true};
        }
    }
    const std::optional<QString> executable = bundleExecutable(*bundle);
    if (!executable) {
        NSLogLine(QStringLiteral("No executable in ") + *bundle);
        return std::nullopt;
    }
    QProcess process;
    process.setProgram(*executable);
    process.setProcessEnvironment(launchEnvironment());
    process.setWorkingDirectory(QStringLiteral("/"));
    // Nothing of the launcher's terminal or pipes but standard error, where
    // the system log goes too: a launcher reading our output must not wait
    // for the application to end.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    // Detached: the application outlives its launcher, as on any desktop.
    qint64 pid = 0;
    if (!process.startDetached(&pid)) {
        NSLogLine(QStringLiteral("Could not launch ") + *executable + QStringLiteral(": ") + process.errorString());
        return std::nullopt;
    }
    return LaunchedApplication{pid_t(pid), false};
}

std::optional<ProcessSerialNumber> waitForApplication(pid_t pid, std::chrono::milliseconds timeout)
{
    const QDeadlineTimer deadline(timeout);
    // The subscription is made before the first look at the running applications, so an
    // announcement that comes between that look and loop.exec still ends the wait.
    QDBusConnection bus = desktopBus();
    QEventLoop loop;
    // Any change of names on the bus may be the application announcing itself.
    bus.connect(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameOwnerChanged"), &loop, SLOT(quit()));
    QTimer recheck;
    recheck.setInterval(100); // in case the process ends without a word
    QObject::connect(&recheck, &QTimer::timeout, &loop, &QEventLoop::quit);
    recheck.start();
    // The list is read before the deadline is tested, so even a zero timeout finds an application
    // already announced. Each wake-up, from the bus or the 100 ms timer, leads to another look, so
    // the timeout can be overrun by about one interval. A failed listing counts as empty and is
    // tried again.
    for (;;) {
        for (const ProcessSerialNumber &psn : runningApplications().value_or(QList<ProcessSerialNumber>())) {
            if (processIdentifier(psn) == pid)
                return psn;
        }
        if (deadline.hasExpired() || !QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid)))
            return std::nullopt;
        loop.exec();
    }
}

} // namespace platform

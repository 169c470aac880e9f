#include "platform/launch/ApplicationLaunch.h"

#include "platform/bus/ApplicationRegistry.h"
#include "platform/bus/DesktopBus.h"
#include "platform/bus/PrivateSession.h"
#include "platform/bus/SerialNumbers.h"
#include "platform/processes/Bundles.h"
#include "platform/processes/DetachedProcess.h"
#include "platform/processes/ProcessInformation.h"
#include "platform/processes/ProcessLookup.h"
#include "platform/processes/Processes.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

namespace {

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
        for (const QFileInfo &sub : QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
            if (!sub.fileName().endsWith(QLatin1String(".app")))
                candidates << bundlesIn(sub.absoluteFilePath());
        }
        for (const QString &bundle : candidates) {
            if (platform::bundleIdentifier(bundle) == bundleIdentifier)
                return bundle;
        }
    }
    return std::nullopt;
}

LaunchOutcome launchApplication(const QString &pathOrBundleIdentifier, LaunchInstance instance)
{
    // An identifier has no separator, and no bundle name is without ".app".
    const bool byPath = pathOrBundleIdentifier.contains(u'/')
        || pathOrBundleIdentifier.endsWith(QLatin1String(".app"), Qt::CaseInsensitive);
    const QFileInfo pathInfo(pathOrBundleIdentifier);
    if (byPath && !pathInfo.exists())
        return {std::nullopt, QStringLiteral("there is no application bundle at ") + pathOrBundleIdentifier};
    if (byPath && !pathInfo.isDir())
        return {std::nullopt, pathOrBundleIdentifier + QStringLiteral(" is not a folder, so no application bundle")};
    const std::optional<QString> bundle =
        byPath ? std::optional(pathInfo.canonicalFilePath()) : findApplication(pathOrBundleIdentifier);
    if (!bundle)
        return {std::nullopt, QStringLiteral("no application has the bundle identifier ") + pathOrBundleIdentifier};
    if (instance == LaunchInstance::ReuseRunning) {
        const std::optional<ProcessSerialNumber> running = byPath
            ? firstApplicationWithBundlePath(*bundle)
            : firstApplicationWithBundleIdentifier(pathOrBundleIdentifier);
        pid_t pid = 0;
        if (running && GetProcessPID(&*running, &pid) == noErr) {
            SetFrontProcess(&*running);
            return {LaunchedApplication{pid, true}, {}};
        }
    }
    const BundleExecutable executable = bundleExecutable(*bundle);
    if (executable.path.isEmpty())
        return {std::nullopt, QStringLiteral("cannot launch %1: %2").arg(*bundle, executable.problem)};
    DetachedStart start;
    start.program = executable.path;
    start.environment = launchEnvironment();
    if (!isAnnouncedApplication()) {
        start.standardErrorDescriptor = sessionErrorDescriptor();
        if (!start.standardErrorDescriptor)
            start.standardErrorFile = QProcess::nullDevice();
    }
    // Detached: the application outlives its launcher, as on any desktop.
    QString error;
    const std::optional<pid_t> pid = startDetachedProcess(start, &error);
    if (!pid)
        return {std::nullopt, QStringLiteral("cannot launch %1: its executable %2 cannot run: %3")
                                  .arg(*bundle, QStringLiteral("Contents/MacOS/") + QFileInfo(executable.path).fileName(), error)};
    return {LaunchedApplication{*pid, false}, {}};
}

std::optional<ProcessSerialNumber> waitForApplication(pid_t pid, std::chrono::milliseconds timeout)
{
    const QDeadlineTimer deadline(timeout);
    QDBusConnection bus = desktopBus();
    QEventLoop loop;
    // Any change of names on the bus may be the application announcing itself.
    bus.connect(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameOwnerChanged"), &loop, SLOT(quit()));
    QTimer recheck;
    recheck.setInterval(100); // in case the process ends without a word
    QObject::connect(&recheck, &QTimer::timeout, &loop, &QEventLoop::quit);
    recheck.start();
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

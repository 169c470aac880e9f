#include "platform/processes/ProcessInformation.h"

#include "platform/processes/Bundles.h"
#include "platform/bus/DesktopBus.h"
#include "platform/processes/Processes.h"
#include "platform/bus/SerialNumbers.h"

#include <QDBusConnectionInterface>
#include <QFile>

namespace {

QString procPath(pid_t pid, const char *entry)
{
    return QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(entry));
}

// The launcher's serial number from the environment the process was started
// with: /proc keeps that even after the process cleared the variable.
std::optional<ProcessSerialNumber> parentSerialNumber(pid_t pid)
{
    QFile environ(procPath(pid, "environ"));
    if (!environ.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray prefix = platform::kParentPSNVariable + '=';
    for (const QByteArray &entry : environ.readAll().split('\0')) {
        if (entry.startsWith(prefix))
            return platform::serialNumberOfBusName(QString::fromLatin1(entry.mid(prefix.size())));
    }
    return std::nullopt;
}

} // namespace

namespace platform {

std::optional<pid_t> processIdentifier(const ProcessSerialNumber &psn)
{
    QDBusConnection bus = desktopBus();
    if (!bus.isConnected())
        return std::nullopt;
    const QDBusReply<uint> pid = bus.interface()->servicePid(busNameOfSerialNumber(psn));
    if (!pid.isValid())
        return std::nullopt;
    return pid_t(pid.value());
}

std::optional<QVariantMap> processInformation(const ProcessSerialNumber &psn)
{
    const std::optional<pid_t> pid = processIdentifier(psn);
    if (!pid)
        return std::nullopt;
    QVariantMap information;
    information.insert(kProcessPSNKey, packSerialNumber(psn));
    information.insert(kProcessPIDKey, qint64(*pid));
    if (const std::optional<ProcessSerialNumber> parent = parentSerialNumber(*pid))
        information.insert(kProcessParentPSNKey, serialNumberValue(*parent));
    const QString executable = QFile::symLinkTarget(procPath(*pid, "exe"));
    if (const std::optional<QString> bundle = bundleOfExecutable(executable)) {
        information.insert(kProcessBundlePathKey, *bundle);
        if (const std::optional<QString> identifier = bundleIdentifier(*bundle))
            information.insert(kCFBundleIdentifierKey, *identifier);
    }
    return information;
}

std::optional<QString> bundleOfExecutable(const QString &executablePath)
{
    // /proc gives the resolved path, so this stays a matter of its components.
    const QStringList parts = executablePath.split(u'/');
    const qsizetype count = parts.size();
    if (count < 5 || parts[count - 2] != QLatin1String("MacOS") || parts[count - 3] != QLatin1String("Contents")
        || !parts[count - 4].endsWith(QLatin1String(".app")))
        return std::nullopt;
    return parts.mid(0, count - 3).join(u'/');
}

} // namespace platform

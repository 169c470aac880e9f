#include "platform/processes/ProcessInformation.h"

#include "platform/bus/ConnectionProcesses.h"
#include "platform/bus/DesktopBus.h"
#include "platform/bus/SerialNumbers.h"
#include "platform/processes/Bundles.h"
#include "platform/processes/Processes.h"

#include <QFile>

#include <algorithm>
#include <chrono>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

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

// What identifies one version of a file: a rewrite in place changes its
// change time, a replacement its inode.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    bool operator==(const FileStamp &other) const
    {
        return device == other.device && inode == other.inode && size == other.size
            && modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec
            && changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
    }
};

std::optional<FileStamp> stampOf(const QString &path)
{
    struct stat status;
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return FileStamp{status.st_dev, status.st_ino, status.st_size, status.st_mtim, status.st_ctim};
}

// A file changed within the file system's timestamp granularity of our read
// could change again without a new stamp; such a read is not kept.
bool isSettled(const FileStamp &stamp)
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec - stamp.changed.tv_sec >= 2;
}

// What the Process Manager learnt of one process. The pid and the parent
// (the environment the process was started with) cannot change during the
// process's life; the executable is looked up again each time, since a
// running bundle can be moved, and its bundle identifier is read again only
// when its Info.plist has changed.
struct KnownProcess {
    ProcessSerialNumber psn;
    pid_t pid = 0;
    std::optional<ProcessSerialNumber> parent;
    QString executable;
    std::optional<QString> bundle;
    std::optional<QString> identifier;
    std::optional<FileStamp> infoPlistStamp; // of a settled read
};

struct KnownProcesses {
    quint64 busGeneration = 0;
    std::vector<KnownProcess> processes; // oldest first

    KnownProcess *find(const ProcessSerialNumber &psn)
    {
        const quint64 generation = platform::desktopBusGeneration();
        if (generation != busGeneration) {
            processes.clear();
            busGeneration = generation;
        }
        const auto known =
            std::find_if(processes.begin(), processes.end(), [&](const KnownProcess &p) { return p.psn == psn; });
        return known == processes.end() ? nullptr : &*known;
    }

    void forget(const ProcessSerialNumber &psn)
    {
        std::erase_if(processes, [&](const KnownProcess &p) { return p.psn == psn; });
    }

    KnownProcess &add(KnownProcess process)
    {
        if (processes.size() >= size_t(platform::kRememberedConnectionProcesses))
            processes.erase(processes.begin());
        processes.push_back(std::move(process));
        return processes.back();
    }
};

KnownProcesses &knownProcesses()
{
    static KnownProcesses processes;
    return processes;
}

void refreshBundle(KnownProcess &process)
{
    const QString executable = QFile::symLinkTarget(procPath(process.pid, "exe"));
    if (executable != process.executable || process.executable.isEmpty()) {
        process.executable = executable;
        process.bundle = platform::bundleOfExecutable(executable);
        process.infoPlistStamp.reset();
    }
    if (!process.bundle) {
        process.identifier.reset();
        return;
    }
    const QString infoPlist = *process.bundle + QStringLiteral("/Contents/Info.plist");
    const std::optional<FileStamp> before = stampOf(infoPlist);
    if (before && process.infoPlistStamp == before)
        return;
    process.identifier = platform::bundleIdentifier(*process.bundle);
    process.infoPlistStamp.reset();
    if (before && isSettled(*before) && stampOf(infoPlist) == before)
        process.infoPlistStamp = before;
}

} // namespace

namespace platform {

std::optional<pid_t> processIdentifier(const ProcessSerialNumber &psn)
{
    return connectionProcessIdentifier(psn);
}

std::optional<QVariantMap> processInformation(const ProcessSerialNumber &psn)
{
    KnownProcesses &known = knownProcesses();
    const std::optional<pid_t> pid = connectionProcessIdentifier(psn);
    KnownProcess *process = known.find(psn);
    if (!pid) {
        if (process)
            known.forget(psn);
        return std::nullopt;
    }
    if (process && process->pid != *pid) {
        known.forget(psn);
        process = nullptr;
    }
    if (!process)
        process = &known.add({psn, *pid, parentSerialNumber(*pid), {}, {}, {}, {}});
    refreshBundle(*process);

    QVariantMap information;
    information.insert(kProcessPSNKey, packSerialNumber(psn));
    information.insert(kProcessPIDKey, qint64(*pid));
    if (process->parent)
        information.insert(kProcessParentPSNKey, serialNumberValue(*process->parent));
    if (process->bundle) {
        information.insert(kProcessBundlePathKey, *process->bundle);
        if (process->identifier)
            information.insert(kCFBundleIdentifierKey, *process->identifier);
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

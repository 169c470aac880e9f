// Another process for the preferences tests. It works in the home folder
// of its environment (HOME), like any application of a private desktop.
//
//   [options] set DOMAIN KEY TEXT          set a string, synchronise
//   [options] get DOMAIN KEY               synchronise, print the string
//   [options] set-many DOMAIN PREFIX COUNT set PREFIX0.. one by one, each synchronised
//   [options] crash-holding-lock DOMAIN    die while holding the domain's lock
//   [options] crash-mid-write DOMAIN       die holding the domain's lock and a written
//                                          temporary that was not yet moved over the file
//   [options] crash-breaking-lock DOMAIN   die while breaking a stale guard of the
//                                          domain's lock, holding the guard's own guard
//   [options] crash-making-lock DOMAIN     die between making the lock file and writing
//                                          the holder into it
//   [options] defaults-set KEY TEXT        the same as set, through NSUserDefaults
// options:
//   --file-size-limit=BYTES  no file may grow beyond BYTES (writes fail, no signal)
//   --no-override            even root obeys file permissions (read-only folders bind)
//
// Exit status 0 on success, 1 when synchronising failed (the reason on
// standard error), 2 on a usage error.

#include "platform/preferences/CFPreferences.h"
#include "platform/preferences/UserDefaults.h"

#include <QDir>
#include <QLockFile>
#include <QStringList>
#include <QTemporaryFile>

#include <csignal>
#include <iostream>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

using platform::PlistValue;

namespace {

bool limitFileSize(const QString &bytes)
{
    bool ok = false;
    const rlim_t limit = bytes.toULongLong(&ok);
    const rlimit value{limit, limit};
    std::signal(SIGXFSZ, SIG_IGN);
    return ok && setrlimit(RLIMIT_FSIZE, &value) == 0;
}

// Root passes every permission check through these capabilities; without
// them a folder's mode applies to it as to anyone.
bool dropPermissionOverrides()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    if (syscall(SYS_capget, &header, data) != 0)
        return false;
    const quint32 overrides = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);
    data[0].effective &= ~overrides;
    data[0].permitted &= ~overrides;
    data[0].inheritable &= ~overrides;
    return syscall(SYS_capset, &header, data) == 0;
}

int synchronized(const QString &domain)
{
    if (CFPreferencesSynchronize(domain, kCFPreferencesCurrentUser, kCFPreferencesAnyHost))
        return 0;
    std::cerr << qPrintable(platform::preferencesError(domain)) << '\n';
    return 1;
}

int set(const QString &domain, const QString &key, const QString &text)
{
    CFPreferencesSetValue(key, PlistValue::fromString(text), domain, kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
    return synchronized(domain);
}

int get(const QString &domain, const QString &key)
{
    const int status = synchronized(domain);
    const auto value = CFPreferencesCopyValue(key, domain, kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
    if (value && value->asString())
        std::cout << qPrintable(*value->asString());
    return status;
}

int setMany(const QString &domain, const QString &prefix, int count)
{
    for (int i = 0; i < count; ++i)
        if (const int status = set(domain, prefix + QString::number(i), QString::number(i)); status != 0)
            return status;
    return 0;
}

int crashHoldingLock(const QString &domain)
{
    const QString folder = platform::preferencesFolderPath();
    QLockFile lock(folder + u'/' + domain + QStringLiteral(".plist.lock"));
    if (!QDir().mkpath(folder) || !lock.tryLock(0))
        return 1;
    ::_exit(3); // no destructor runs: the lock file stays behind
}

// QTemporaryFile with the file's path as its template names the temporary
// the way QSaveFile does: the file's name, a dot and six random letters.
int crashMidWrite(const QString &domain)
{
    const QString folder = platform::preferencesFolderPath();
    const QString file = folder + u'/' + domain + QStringLiteral(".plist");
    QLockFile lock(file + QStringLiteral(".lock"));
    QTemporaryFile temporary(file);
    temporary.setAutoRemove(false);
    if (!QDir().mkpath(folder) || !lock.tryLock(0) || !temporary.open() || temporary.write("bplist00") != 8
        || !temporary.flush() || temporary.fileName().isEmpty())
        return 1;
    ::_exit(3);
}

// QLockFile breaks a stale lock under "<lock>.rmlock" and a stale guard
// under "<lock>.rmlock.rmlock"; this one died after it removed the stale
// guard and before it let go of the guard's guard.
int crashBreakingLock(const QString &domain)
{
    const QString folder = platform::preferencesFolderPath();
    QLockFile guard(folder + u'/' + domain + QStringLiteral(".plist.lock.rmlock.rmlock"));
    if (!QDir().mkpath(folder) || !guard.tryLock(0))
        return 1;
    ::_exit(3);
}

// QLockFile makes the lock file, flocks it, then writes its holder's pid:
// this one died before the pid.
int crashMakingLock(const QString &domain)
{
    const QString folder = platform::preferencesFolderPath();
    const QByteArray lock = QFile::encodeName(folder + u'/' + domain + QStringLiteral(".plist.lock"));
    if (!QDir().mkpath(folder))
        return 1;
    const int fd = ::open(lock.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return 1;
    ::_exit(3);
}

int defaultsSet(const QString &key, const QString &text)
{
    NSUserDefaults &defaults = NSUserDefaults::standardUserDefaults();
    defaults.setObject(PlistValue::fromString(text), key);
    if (defaults.synchronize())
        return 0;
    std::cerr << qPrintable(platform::preferencesError(platform::applicationPreferencesDomain())) << '\n';
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    while (!args.isEmpty() && args.first().startsWith(QStringLiteral("--"))) {
        const QString option = args.takeFirst();
        const bool applied = option.startsWith(QStringLiteral("--file-size-limit="))
            ? limitFileSize(option.section(u'=', 1))
            : option == QStringLiteral("--no-override") && dropPermissionOverrides();
        if (!applied) {
            std::cerr << "cannot apply " << qPrintable(option) << '\n';
            return 2;
        }
    }
    const QString command = args.value(0);
    if (command == u"set" && args.size() == 4)
        return set(args[1], args[2], args[3]);
    if (command == u"get" && args.size() == 3)
        return get(args[1], args[2]);
    if (command == u"set-many" && args.size() == 4)
        return setMany(args[1], args[2], args[3].toInt());
    if (command == u"crash-holding-lock" && args.size() == 2)
        return crashHoldingLock(args[1]);
    if (command == u"crash-mid-write" && args.size() == 2)
        return crashMidWrite(args[1]);
    if (command == u"crash-breaking-lock" && args.size() == 2)
        return crashBreakingLock(args[1]);
    if (command == u"crash-making-lock" && args.size() == 2)
        return crashMakingLock(args[1]);
    if (command == u"defaults-set" && args.size() == 3)
        return defaultsSet(args[1], args[2]);
    std::cerr << "usage: preferences_test_helper [--file-size-limit=BYTES] [--no-override] "
                 "set|get|set-many|crash-holding-lock|crash-mid-write|crash-breaking-lock|crash-making-lock|"
                 "defaults-set ...\n";
    return 2;
}

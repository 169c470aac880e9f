/*
 * Starts a program with posix_spawn in a new session and reaps it from the event loop.
 * startDetachedProcess turns the request into byte arrays, attributes and file actions; the child
 * carries out the actions in the order they were added, before it executes the program.
 * reapWhenEnded then watches the child through a pidfd, which needs a QCoreApplication to exist at
 * the start.
 */
#include "platform/processes/DetachedProcess.h"

#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Owns the spawn's attributes and file actions for the length of one start.
struct SpawnSetup {
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_t actions;
    SpawnSetup()
    {
        posix_spawnattr_init(&attributes);
        posix_spawn_file_actions_init(&actions);
    }
    ~SpawnSetup()
    {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
};

// Reaps the child from the event loop once it ends.
void reapWhenEnded(pid_t pid)
{
    QCoreApplication *application = QCoreApplication::instance();
    const int pidfd = application ? int(::syscall(SYS_pidfd_open, pid, 0)) : -1;
    if (pidfd < 0)
        return; // left to the system when the starter ends
    auto *notifier = new QSocketNotifier(pidfd, QSocketNotifier::Read, application);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier, pid, pidfd] {
        siginfo_t ended{};
        ::waitid(P_PID, id_t(pid), &ended, WEXITED | WNOHANG);
        // Disabled before the close, so the notifier does not go on watching a closed or reused
        // descriptor number. deleteLater is needed because its own signal is still being
        // delivered.
        notifier->setEnabled(false);
        ::close(pidfd);
        notifier->deleteLater();
    });
}

} // namespace

namespace platform {

std::optional<pid_t> startDetachedProcess(const DetachedStart &start, QString *error)
{
    const QByteArray program = QFile::encodeName(start.program);
    std::vector<QByteArray> argumentBytes{program};
    for (const QString &argument : start.arguments)
        argumentBytes.push_back(argument.toLocal8Bit());
    // Pointers are taken once argumentBytes is complete, and it must stay unchanged until
    // posix_spawn returns. envp below follows the same rule.
    std::vector<char *> argv;
    for (QByteArray &argument : argumentBytes)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<QByteArray> environmentBytes;
    // An environment left empty gives the program no variables at all, not the starter's.
    for (const QString &entry : start.environment.toStringList())
        environmentBytes.push_back(entry.toLocal8Bit());
    std::vector<char *> envp;
    for (QByteArray &entry : environmentBytes)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    SpawnSetup setup;
    // A session of its own, every signal as a new program has it.
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    // Ignored signals and the signal mask survive exec otherwise: a starter that ignores SIGPIPE
    // would pass that on.
    posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setsigmask(&setup.attributes, &none);
    posix_spawnattr_setsigdefault(&setup.attributes, &all);
    posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&setup.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const QByteArray errors = start.standardErrorFile ? QFile::encodeName(*start.standardErrorFile) : QByteArray();
    // Standard error is set up before the descriptors from 3 up are closed, as the starter's
    // descriptor would be gone by then.
    if (start.standardErrorFile)
        posix_spawn_file_actions_addopen(&setup.actions, STDERR_FILENO, errors.constData(),
                                         O_WRONLY | O_APPEND | O_CREAT, 0600);
    else if (start.standardErrorDescriptor)
        posix_spawn_file_actions_adddup2(&setup.actions, *start.standardErrorDescriptor, STDERR_FILENO);
    // The folder changes after the error file is opened, so a relative file name counts from the
    // starter's folder, but a relative program path from the new one.
    const QByteArray folder = QFile::encodeName(start.workingDirectory);
    if (!start.workingDirectory.isEmpty())
        posix_spawn_file_actions_addchdir_np(&setup.actions, folder.constData());

    // Nothing else of the starter's: its bus connection, its files.
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, STDERR_FILENO + 1);
    pid_t pid = 0;
    // posix_spawn returns the error number instead of setting errno. A failed file action, such as
    // a missing working folder, ends up here too.
    if (const int failure = ::posix_spawn(&pid, program.constData(), &setup.actions, &setup.attributes, argv.data(),
                                          envp.data())) {
        *error = QString::fromLocal8Bit(std::strerror(failure));
        return std::nullopt;
    }
    reapWhenEnded(pid);
    return pid;
}

} // namespace platform

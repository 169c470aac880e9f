#include "platform/applescript/ShellScript.h"

#include <QByteArray>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace platform::applescript {

namespace {

const char kShell[] = "/bin/sh";
const char kPkexec[] = "/usr/bin/pkexec";
// What pkexec writes when it could not get the privileges, as opposed to a
// command of the user's that happens to end with status 127.
const char *const kPkexecFailures[] = {"Error executing command as another user", "Error getting authority"};

class Pipe
{
public:
    Pipe()
    {
        if (::pipe2(m_ends, O_CLOEXEC) != 0)
            m_ends[0] = m_ends[1] = -1;
    }
    ~Pipe()
    {
        closeRead();
        closeWrite();
    }
    bool ok() const { return m_ends[0] >= 0; }
    int read() const { return m_ends[0]; }
    int write() const { return m_ends[1]; }
    void closeRead() { closeEnd(0); }
    void closeWrite() { closeEnd(1); }

private:
    void closeEnd(int which)
    {
        if (m_ends[which] >= 0)
            ::close(m_ends[which]);
        m_ends[which] = -1;
    }
    int m_ends[2];
};

std::nullopt_t failed(ScriptError *error, int number, const QString &brief)
{
    if (error)
        *error = ScriptError{number, brief, {}, {}};
    return std::nullopt;
}

QString withoutTrailingLineBreak(QString text)
{
    if (text.endsWith(u'\n'))
        text.chop(1);
    return text;
}

} // namespace

std::optional<QString> doShellScript(const QString &command, Privileges privileges, ScriptError *error)
{
    const bool administrator = privileges == Privileges::Administrator;
    if (administrator && !QFileInfo(QString::fromLatin1(kPkexec)).isExecutable())
        return failed(error, errOSAAuthorizationDenied,
                      QStringLiteral("Administrator privileges are not available: pkexec (polkit) is not installed."));
    const QByteArray script = command.toUtf8();
    if (script.contains('\0'))
        return failed(error, errOSAGeneralError, QStringLiteral("A shell command can’t hold a NUL character."));

    std::vector<const char *> arguments;
    if (administrator)
        arguments = {kPkexec, "--disable-internal-agent", kShell, "-c", script.constData(), nullptr};
    else
        arguments = {kShell, "-c", script.constData(), nullptr};

    Pipe output;
    Pipe errors;
    if (!output.ok() || !errors.ok())
        return failed(error, errOSAGeneralError, QStringLiteral("The shell could not be started: no pipes left."));

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, output.write(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errors.write(), STDERR_FILENO);
    posix_spawn_file_actions_addchdir_np(&actions, "/");
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The child starts with every signal at its default and none blocked,
    // whatever this process does with them, in a process group of its own
    // so that whatever the shell starts can be ended with it; pkexec gets a
    // session of its own, so it has no terminal to ask on.
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (administrator) {
        flags |= POSIX_SPAWN_SETSID;
    } else {
        flags |= POSIX_SPAWN_SETPGROUP;
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    posix_spawnattr_setflags(&attributes, flags);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, arguments[0], &actions, &attributes, const_cast<char *const *>(arguments.data()),
                                    environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    output.closeWrite();
    errors.closeWrite();
    if (spawned != 0)
        return failed(error, errOSAGeneralError,
                      QStringLiteral("The shell could not be started: %1.").arg(QString::fromLocal8Bit(strerror(spawned))));

    QByteArray out;
    QByteArray err;
    bool tooLarge = false;
    pollfd fds[2] = {{output.read(), POLLIN, 0}, {errors.read(), POLLIN, 0}};
    int open = 2;
    while (open > 0 && !tooLarge) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buffer[65536];
            const ssize_t count = ::read(fds[i].fd, buffer, sizeof buffer);
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0) {
                fds[i].fd = -1;
                --open;
                continue;
            }
            (i == 0 ? out : err).append(buffer, count);
            if (out.size() + err.size() > kMaxShellOutput && !tooLarge) {
                // The shell and everything it started; a pipe still held by
                // one of them would never end.
                tooLarge = true;
                ::kill(-pid, SIGKILL);
            }
        }
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (tooLarge)
        return failed(error, errOSAOutOfMemory,
                      QStringLiteral("The command’s output was too large: more than %1 MiB.").arg(kMaxShellOutput >> 20));

    const QString message = withoutTrailingLineBreak(QString::fromUtf8(err));
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        return failed(error, 128 + signal,
                      message.isEmpty() ? QStringLiteral("The command was ended by signal %1.").arg(signal) : message);
    }
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 1;
    if (administrator && (code == 126 || code == 127)) {
        // pkexec's own refusals (126: the user dismissed the agent's
        // dialog); the user's command may end with these statuses too, and
        // then its own words are in standard error.
        for (const char *prefix : kPkexecFailures) {
            if (!err.startsWith(prefix))
                continue;
            if (code == 126)
                return failed(error, errOSAUserCanceled, QStringLiteral("User canceled."));
            return failed(error, errOSAAuthorizationDenied,
                          QStringLiteral("Administrator privileges were not granted: ") + message);
        }
    }
    if (code != 0)
        return failed(error, code, message.isEmpty() ? QStringLiteral("The command exited with a non-zero status.") : message);
    return withoutTrailingLineBreak(QString::fromUtf8(out));
}

qsizetype quotedFormLength(QStringView text)
{
    // Each quote grows from one character to four.
    return text.size() + 3 * text.count(u'\'') + 2;
}

QString quotedForm(QStringView text)
{
    // One pass into room made once: replacing each quote in place moves the
    // rest of the text every time, which a text of many quotes makes slow
    // beyond use.
    QString word;
    word.reserve(quotedFormLength(text));
    word += u'\'';
    qsizetype from = 0;
    for (qsizetype quote = text.indexOf(u'\''); quote >= 0; quote = text.indexOf(u'\'', from)) {
        word += text.sliced(from, quote - from);
        word += u"'\\''";
        from = quote + 1;
    }
    word += text.sliced(from);
    word += u'\'';
    return word;
}

} // namespace platform::applescript

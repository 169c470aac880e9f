#pragma once
// Starting a program that outlives its starter, as a desktop launches an
// application: in a session of its own, with nothing of the starter's but its
// standard error where asked. It is spawned the way vfork does it, so the
// start costs a fraction of a millisecond whatever the starter's size, where
// a double fork of a large starter (the Finder) copies its page tables twice
// and then has both copies fault on every page they write, tens of
// milliseconds. The program is the starter's child until the starter ends;
// the starter reaps it from its event loop once it ends, so no zombie stays
// behind, and a starter that ends first leaves it to the system.

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>
#include <sys/types.h>

namespace platform {

struct DetachedStart {
    QString program;
    QStringList arguments;
    QProcessEnvironment environment;
    QString workingDirectory = QStringLiteral("/");
    // Standard error: a file appended to, or a descriptor of the starter's;
    // with neither, the starter's own standard error.
    std::optional<QString> standardErrorFile;
    std::optional<int> standardErrorDescriptor;
};

// The pid of the program, started with standard input from and standard
// output to /dev/null and no other descriptor of the starter's; nothing,
// with the reason in *error, when it could not be started (no such program,
// not executable, ...).
std::optional<pid_t> startDetachedProcess(const DetachedStart &start, QString *error);

} // namespace platform

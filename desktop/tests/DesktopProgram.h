/*
 * Starts the program named by FRESTLE_DESKTOP_PROGRAM, waits up to a minute for it and hands back
 * its exit status with both outputs as text.
 */
#pragma once
// Runs the desktop program as a user runs it, in the caller's desktop.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

struct ProgramRun {
    int status = -1;
    QString output;
    QString errors;
};

inline ProgramRun runDesktop(const QStringList &arguments,
                             const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProgram(QStringLiteral(FRESTLE_DESKTOP_PROGRAM));
    process.setArguments(arguments);
    process.setProcessEnvironment(environment);
    process.start();
    // A program that fails to start, crashes or overruns gives status -1 and empty texts, which
    // cannot be mistaken for a normal exit.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return {};
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

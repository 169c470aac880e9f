#pragma once
// Runs the desktop program as a user runs it, in the caller's desktop.

#include <QProcess>
#include <QString>
#include <QStringList>

struct ProgramRun {
    int status = -1;
    QString output;
};

inline ProgramRun runDesktop(const QStringList &arguments)
{
    QProcess process;
    process.setProgram(QStringLiteral(FRESTLE_DESKTOP_PROGRAM));
    process.setArguments(arguments);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start();
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return {};
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput())};
}

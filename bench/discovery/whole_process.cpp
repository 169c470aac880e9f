/*
 * Runs a program to its end and picks figures out of what it printed, with the small statistics
 * taken over several runs.
 */
#include "whole_process.h"

#include <QElapsedTimer>
#include <QProcess>

#include <algorithm>

namespace bench {

Run runProcess(const QString &program, const QStringList &arguments)
{
    QProcess process;
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    // -1 sets no time limit, so a program that hangs holds the caller.
    process.waitForFinished(-1);
    Run run;
    run.seconds = double(clock.nsecsElapsed()) / 1e9;
    run.output = process.readAllStandardOutput();
    run.errors = process.readAllStandardError();
    // A program that never started still reports NormalExit, so the error is checked as well.
    run.status = process.exitStatus() == QProcess::NormalExit && process.error() != QProcess::FailedToStart
                     ? process.exitCode()
                     : -1;
    return run;
}

QSet<QString> lines(const QByteArray &output)
{
    QSet<QString> set;
    for (const QByteArray &line : output.split('\n')) {
        if (!line.isEmpty())
            set.insert(QString::fromUtf8(line));
    }
    return set;
}

QString figure(const QByteArray &output, const char *name)
{
    for (const QByteArray &line : output.split('\n')) {
        // The space ends the name, so "seen" does not match a line "seen_after 3".
        if (line.startsWith(QByteArray(name) + ' '))
            return QString::fromUtf8(line.mid(qstrlen(name) + 1));
    }
    return {};
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    // An even count takes the upper middle value: 1, 2, 3, 4 gives 3.
    return values.empty() ? 0 : values[values.size() / 2];
}

double longest(const std::vector<double> &values)
{
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

} // namespace bench

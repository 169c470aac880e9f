#pragma once
// Whole processes as the benchmarks time them, and what they print: wall
// time from the start to the end, output, status; medians of runs.

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

#include <vector>

namespace bench {

struct Run {
    double seconds = 0;
    QByteArray output;
    QByteArray errors;
    int status = -1; // -1: did not start, or crashed
};

// Runs program to its end; seconds from its start to its end.
Run runProcess(const QString &program, const QStringList &arguments);

// The non-empty lines of an output, as a set.
QSet<QString> lines(const QByteArray &output);

// The value of the "name value" line of that name, or empty.
QString figure(const QByteArray &output, const char *name);

double median(std::vector<double> values);
double longest(const std::vector<double> &values);

} // namespace bench

#pragma once
// The system log: each line goes to syslog and to standard error, prefixed
// with the program's name and pid on standard error.

#include <QString>

// printf-style; the format must be a literal of the caller's (a text from
// elsewhere goes in through "%s" or NSLogLine, never as the format).
void NSLog(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Logs one whole line as it is.
void NSLogLine(const QString &line);

#pragma once
// Writing an application's plain-text log file, addressed by its path, and
// formatting a string from an array of arguments. Every write opens the
// file, writes and closes it, so nothing stays open between messages.
//
// Lines are written in Mac OS Roman, a message that converts byte for byte.
// In one that does not, a character the encoding lacks is written as
// "\u{HEX}" and a backslash as "\\", so that no message is lost and the
// escapes read back unambiguously (platform/foundation/MacRomanEncoding.h).
//
// A line break inside an argument would start what looks like a line of its
// own, time stamp and all: in the arguments (never in the format) control
// characters and line separators are written as "%XX", as in the system log
// (platform/foundation/LogLineText.h).

#include "platform/foundation/ObjectFormatting.h"

#include <QDateTime>
#include <QString>
#include <QVariantList>

#include <cstdio>
#include <memory>

namespace TNCoreUtils {

struct LogFileCloser {
    void operator()(std::FILE *stream) const { std::fclose(stream); }
};
// A standard stream the caller owns; closing is releasing it.
using LogFileStream = std::unique_ptr<std::FILE, LogFileCloser>;

// Opens the file to append ("a", created when missing) or to write anew
// ("w", created or emptied). A failure that may pass by itself (no file
// descriptor free in the process or the system, an interrupted call, a busy
// file) is tried again, up to 10 attempts 10 ms apart, so a caller on the
// main thread waits a tenth of a second at most; any other failure ends at
// once. nullptr on failure; a path with no file-system form (empty, or with
// a NUL) also logs "Unable to open logfile: <path>" to the system log.
LogFileStream tnOpenLogFileForPathWithAppending(const QString &path, bool append);

// The time stamp of a log line: local date and time to the millisecond,
// "2024-03-01 09:05:03.007".
QString logTimeStamp(const QDateTime &localTime);

// An argument as it goes into a log line: a number as it is, any other
// object as its description on one line.
QVariant logArgument(const QVariant &argument);

// The text in the log file's encoding (see above).
QByteArray logFileBytes(const QString &text);

// Appends the message (see LogFile.cpp) to the log at the path: as it is,
// or, with auxiliary information, after the time stamp and a space and with
// a newline after it. False when the file could not be opened or written.
bool appendToLog(const QString &path, const QString &message, bool includeAuxiliaryInformation);

// Appends the message formatted from a literal format, as it is (no time
// stamp, no newline).
template <typename... Arguments>
bool tnLog(const QString &path, platform::ObjectFormatString<Arguments...> format, const Arguments &...arguments)
{
    return appendToLog(path, platform::stringWithFormat(format.text(), {logArgument(platform::formatArgument(arguments))...}),
                       false);
}

// Appends one line: with auxiliary information the time stamp, a space, the
// message and a newline; without, the message as it is.
template <typename... Arguments>
bool tnLogAux(const QString &path, bool includeAuxiliaryInformation, platform::ObjectFormatString<Arguments...> format,
              const Arguments &...arguments)
{
    return appendToLog(path, platform::stringWithFormat(format.text(), {logArgument(platform::formatArgument(arguments))...}),
                       includeAuxiliaryInformation);
}

// The receiver used as a format with exactly 20 object arguments: argument
// i is the array's element i, nil past its end; later elements are ignored.
// A conversion past the twentieth argument is nil too, so the format never
// reads beyond what it was given. nil is written "(null)".
QString tnFormattedStringWithArguments(const QString &format, const QVariantList &arguments);

} // namespace TNCoreUtils

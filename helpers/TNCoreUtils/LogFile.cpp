/*
 * Turns a message into bytes and appends them to a file in one cycle of open, write and close. The
 * logging templates clean their arguments with logArgument before formatting, then appendToLog
 * adds the time stamp, logFileBytes encodes the line, and tnOpenLogFileForPathWithAppending opens
 * the file, retrying failures that may pass. No state is kept between calls.
 */
#include "helpers/TNCoreUtils/LogFile.h"

#include "helpers/TNCoreUtils/Collections.h"
#include "platform/foundation/LogLineText.h"
#include "platform/foundation/MacRomanEncoding.h"
#include "platform/foundation/SystemLog.h"

#include <QFile>
#include <QLocale>

#include <cerrno>
#include <chrono>
#include <thread>

namespace TNCoreUtils {

namespace {

constexpr int kOpenAttempts = 10;
constexpr auto kOpenRetryDelay = std::chrono::milliseconds(10);
constexpr int kFormatArguments = 20;

// Failures that another attempt a moment later may not meet.
bool mayPass(int error)
{
    switch (error) {
    case EINTR:
    case EAGAIN:
    case EBUSY:
    case EMFILE:
    case ENFILE:
    case ENOMEM:
        return true;
    default:
        return false;
    }
}

} // namespace

LogFileStream tnOpenLogFileForPathWithAppending(const QString &path, bool append)
{
    const QByteArray encoded = QFile::encodeName(path);
    // fopen takes a C string, so a NUL inside the path would cut it short and open a different
    // file.
    if (encoded.isEmpty() || encoded.contains('\0')) {
        // The path cannot name a file; its text is shown on one line.
        NSLog("Unable to open logfile: %s", platform::singleLineText(path).toUtf8().constData());
        return nullptr;
    }
    // "e": the descriptor is not inherited by programs we start.
    const char *mode = append ? "ae" : "we";
    // The last attempt returns before the sleep, so ten failed attempts sleep nine times, 90 ms in
    // all.
    for (int attempt = 1;; ++attempt) {
        // Cleared so that mayPass judges this attempt and not an error left by an earlier call.
        errno = 0;
        if (std::FILE *stream = std::fopen(encoded.constData(), mode))
            return LogFileStream(stream);
        if (attempt == kOpenAttempts || !mayPass(errno))
            return nullptr;
        std::this_thread::sleep_for(kOpenRetryDelay);
    }
}

QString logTimeStamp(const QDateTime &localTime)
{
    // The C locale keeps the digits and the layout the same whatever the user's settings are.
    return QLocale::c().toString(localTime, QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

QVariant logArgument(const QVariant &argument)
{
    switch (argument.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Float:
    case QMetaType::Double:
        return argument; // "%d", "%5.1f" and the like still see a number
    default:
        // Only non-numeric arguments are flattened to one line here; the format keeps its own line
        // breaks, since it never passes through this function.
        return platform::singleLineText(platform::description(argument));
    }
}

QByteArray logFileBytes(const QString &text)
{
    if (const std::optional<QByteArray> plain = platform::encodeMacRoman(text))
        return *plain;
    return platform::encodeMacRomanEscaped(text);
}

bool appendToLog(const QString &path, const QString &message, bool includeAuxiliaryInformation)
{
    const QString line = includeAuxiliaryInformation
        ? logTimeStamp(QDateTime::currentDateTime()) + QLatin1Char(' ') + message + QLatin1Char('\n')
        : message;
    const QByteArray bytes = logFileBytes(line);
    LogFileStream stream = tnOpenLogFileForPathWithAppending(path, true);
    if (!stream)
        return false;
    // The result is held until after the close, so a short write still closes the stream.
    // release() takes the stream from its owner first, which keeps the deleter from closing it a
    // second time.
    const bool written = std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream.get())
        == std::size_t(bytes.size());
    // Closing flushes: a full disk shows here.
    return std::fclose(stream.release()) == 0 && written;
}

QString tnFormattedStringWithArguments(const QString &format, const QVariantList &arguments)
{
    QVariantList twenty;
    twenty.reserve(kFormatArguments);
    // The list is padded to its full length: with 3 arguments, entries 3 to 19 are invalid
    // QVariants, which stand for nil.
    for (quint32 i = 0; i < kFormatArguments; ++i)
        twenty.append(tnObjectAtIndex(arguments, i).value_or(QVariant()));
    return platform::stringWithFormat(format, twenty);
}

} // namespace TNCoreUtils

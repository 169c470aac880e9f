/*
 * NSLog turns its arguments into one text and hands it to NSLogLine, which sends the line to
 * syslog, then standard error, then the observer, under a name looked up anew for each line.
 */
#include "platform/foundation/SystemLog.h"

#include "platform/foundation/SystemObserver.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdarg>
#include <cstdio>
#include <syslog.h>
#include <unistd.h>

namespace {
QByteArray programName()
{
    if (QCoreApplication::instance() && !QCoreApplication::applicationName().isEmpty())
        return QCoreApplication::applicationName().toUtf8();
    // Before an application object exists, the executable's name stands in.
    return QFileInfo(QString::fromLocal8Bit(program_invocation_name)).fileName().toUtf8();
}
} // namespace

void NSLogLine(const QString &line)
{
    const QByteArray utf8 = line.toUtf8();
    const QByteArray name = programName();
    // openlog may keep this pointer instead of copying the name, so name must stay alive through
    // the syslog call.
    openlog(name.constData(), LOG_PID, LOG_USER);
    syslog(LOG_NOTICE, "%s", utf8.constData());
    std::fprintf(stderr, "%s[%d] %s\n", name.constData(), int(getpid()), utf8.constData());
    std::fflush(stderr);
    platform::notifySystemObserver({platform::SystemNotice::Kind::LogLine, line});
}

void NSLog(const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    va_list measuring;
    // A formatting pass uses up its argument list, so measuring works on a copy and leaves the
    // original for the real pass.
    va_copy(measuring, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, measuring);
    va_end(measuring);
    QByteArray text(length > 0 ? length : 0, Qt::Uninitialized);
    // The extra byte is for the terminator, for which QByteArray keeps room past its size. A
    // length of zero or a formatting error logs an empty line.
    if (length > 0)
        std::vsnprintf(text.data(), size_t(length) + 1, format, arguments);
    va_end(arguments);
    NSLogLine(QString::fromUtf8(text));
}

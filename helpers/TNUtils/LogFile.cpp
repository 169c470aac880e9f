/*
 * Works out where an application's log file lies and starts it. The file name is built and checked
 * from the bundle's name before the Logs folder is touched, and the creating function then opens
 * that path, writes the optional header line and closes the file again. Callers get a path back,
 * not an open stream.
 */
#include "helpers/TNUtils/LogFile.h"

#include "helpers/TNCoreUtils/LogFile.h"
#include "platform/foundation/ObjectFormatting.h"
#include "platform/foundation/PathStandardization.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>

namespace TNUtils {

namespace {

constexpr qsizetype kLongestFileName = 255; // bytes

// A null string becomes nil, which keeps a value missing from the bundle apart from an empty one.
QVariant orNil(const QString &text)
{
    return text.isNull() ? QVariant() : QVariant(text);
}

} // namespace

std::optional<QString> userLogsFolder()
{
    const QString home = NSHomeDirectory();
    // mkdir makes one level at a time, so the home folder must exist already; a relative path
    // would depend on the current directory.
    if (!home.startsWith(QLatin1Char('/')) || !QFileInfo(home).isDir())
        return std::nullopt;
    // Folders made here are the user's alone, as the Mac makes them.
    QString folder = QDir::cleanPath(home);
    for (const char *name : {"Library", "Logs"}) {
        folder += QLatin1Char('/') + QLatin1String(name);
        const QByteArray encoded = QFile::encodeName(folder);
        // A folder that is already there is the usual case and no failure.
        if (::mkdir(encoded.constData(), 0700) != 0 && errno != EEXIST)
            return std::nullopt;
        // EEXIST is also reported when a plain file has the name, so the kind is checked
        // separately.
        if (!QFileInfo(folder).isDir())
            return std::nullopt;
    }
    return folder;
}

std::optional<QString> tnLogFilePathWithAppendingToName(const NSBundle &bundle, const std::optional<QString> &suffix)
{
    const QString bundleName = bundle.bundleName();
    if (bundleName.isEmpty())
        return std::nullopt;
    QString fileName = bundleName + suffix.value_or(QString()) + QStringLiteral(".log");
    if (fileName.contains(QChar(u'\0')))
        return std::nullopt;
    // The name never leads out of the folder: "/" is the one separator.
    fileName.replace(QLatin1Char('/'), QLatin1Char(':'));
    // Counted after encoding, because one character can take several bytes. The suffix and ".log"
    // count too.
    if (QFile::encodeName(fileName).size() > kLongestFileName)
        return std::nullopt;
    // Done last because it may create folders; a name that was refused leaves the disk as it was.
    const std::optional<QString> logs = userLogsFolder();
    if (!logs)
        return std::nullopt;
    return *logs + QLatin1Char('/') + fileName;
}

std::optional<QString> tnCreateLogFileWithAppendingToName(const NSBundle &bundle, const std::optional<QString> &suffix,
                                                          bool appendingToFile, bool includeAuxiliaryInformation)
{
    const std::optional<QString> path = tnLogFilePathWithAppendingToName(bundle, suffix);
    if (!path)
        return std::nullopt;
    TNCoreUtils::LogFileStream stream = TNCoreUtils::tnOpenLogFileForPathWithAppending(*path, appendingToFile);
    if (!stream)
        return std::nullopt;
    bool written = true;
    if (includeAuxiliaryInformation) {
        // The bundle's values are arguments like any other: one line each.
        using TNCoreUtils::logArgument;
        const QString version = platform::stringWithFormat<QVariant, QVariant>(
            "%@ (%@)", logArgument(orNil(bundle.shortVersionString())), logArgument(orNil(bundle.bundleVersion())));
        const QString header = TNCoreUtils::logTimeStamp(QDateTime::currentDateTime()) + QLatin1Char(' ')
            + logArgument(orNil(bundle.bundleName())).toString() + QLatin1Char(' ') + version + QLatin1Char('\n');
        const QByteArray bytes = TNCoreUtils::logFileBytes(header);
        written = std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream.get()) == std::size_t(bytes.size());
    }
    // release() gives up ownership, so the stream is not closed a second time. fclose comes first
    // in the condition, so the file is closed even after a short write, and its result counts
    // because buffered bytes may reach the disk only then.
    if (std::fclose(stream.release()) != 0 || !written)
        return std::nullopt;
    return path;
}

} // namespace TNUtils

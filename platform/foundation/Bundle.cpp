/*
 * Finds bundles on disk and answers questions from their information dictionary.
 * bundleForExecutablePath and mainBundle work out a folder and lead to bundleWithPath, which makes
 * the path absolute, reads the property list within the limits of infoPlistOptions and hands the
 * dictionary to a new NSBundle. From then on the object goes back to disk only when
 * pathForResource or iconPath looks for a file. Names that become part of a path pass
 * isPlainFileName first.
 */
#include "platform/foundation/Bundle.h"

#include "platform/foundation/BundleInfoFile.h"
#include "platform/foundation/PathStandardization.h"
#include "platform/foundation/PropertyList.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

using platform::PlistRef;

namespace {

// An Info.plist is a few kilobytes; these bounds keep a hostile one fast.
platform::PlistReadOptions infoPlistOptions()
{
    platform::PlistReadOptions options;
    options.limits.maxBytes = platform::kMaxInfoPlistSize;
    options.limits.maxDepth = 64;
    options.limits.maxObjects = 100'000;
    return options;
}

// Names from an Info.plist are joined to a folder's path, so a slash or a dot name would lead out
// of that folder, and a NUL would end the name early in a system call.
bool isPlainFileName(const QString &name)
{
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') && !name.contains(QChar(0));
}

QString existingFile(const QString &path)
{
    return QFileInfo(path).isFile() ? path : QString();
}

// The first pass comes before the test so that a path starting with a tilde counts as absolute.
// The second removes dots left at the join: "../A.app" with /tmp/x as the current folder gives
// /tmp/A.app.
QString absoluteStandardPath(const QString &path)
{
    const QString standard = stringByStandardizingPath(path);
    return QDir::isRelativePath(standard) ? stringByStandardizingPath(QDir::currentPath() + u'/' + standard) : standard;
}

} // namespace

std::shared_ptr<NSBundle> NSBundle::bundleWithPath(const QString &path)
{
    if (path.isEmpty())
        return nullptr;
    const QString standard = absoluteStandardPath(path);
    const platform::PlistReadResult read =
        platform::readPropertyListFile(standard + QStringLiteral("/Contents/Info.plist"), infoPlistOptions());
    if (!read)
        return nullptr;
    auto info = std::const_pointer_cast<const platform::PlistValue>(read.value)->asDictionary();
    if (!info)
        return nullptr;
    return std::make_shared<NSBundle>(standard, std::move(info));
}

// Makes the same tests as bundleWithPath in the same order, so the two must change together. The
// extra existence test only tells a missing file from a broken one.
QString NSBundle::whyNoBundleAtPath(const QString &path)
{
    if (path.isEmpty())
        return QStringLiteral("no path given");
    const QString infoPlist = absoluteStandardPath(path) + QStringLiteral("/Contents/Info.plist");
    if (!QFileInfo::exists(infoPlist))
        return QStringLiteral("it has no Contents/Info.plist");
    const platform::PlistReadResult read = platform::readPropertyListFile(infoPlist, infoPlistOptions());
    if (!read)
        return QStringLiteral("its Contents/Info.plist is broken: ") + read.error;
    if (!read.value->asDictionary())
        return QStringLiteral("its Contents/Info.plist is broken: it holds no dictionary");
    return {};
}

std::shared_ptr<NSBundle> NSBundle::bundleForExecutablePath(const QString &executablePath)
{
    const QString standard = stringByStandardizingPath(executablePath);
    // "/A/B.app/Contents/MacOS/run" splits into six parts, the first of them empty, and the first
    // three join again to "/A/B.app". With fewer than four parts no folder would be left for the
    // bundle.
    const QStringList parts = standard.split(u'/');
    // .../<bundle>/Contents/MacOS/<exe>
    if (parts.size() < 4 || parts[parts.size() - 2] != u"MacOS" || parts[parts.size() - 3] != u"Contents")
        return nullptr;
    return bundleWithPath(parts.mid(0, parts.size() - 3).join(u'/'));
}

std::shared_ptr<NSBundle> NSBundle::mainBundle()
{
    // applicationFilePath needs the application object, so until one exists the link in /proc
    // names the executable.
    const QString executable = QCoreApplication::instance()
        ? QCoreApplication::applicationFilePath()
        : QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    return bundleForExecutablePath(executable);
}

PlistRef NSBundle::objectForInfoDictionaryKey(const QString &key) const
{
    return m_info->value(key);
}

QString NSBundle::bundleIdentifier() const { return m_info->stringForKey(QStringLiteral("CFBundleIdentifier")).value_or(QString()); }
QString NSBundle::bundleName() const { return m_info->stringForKey(QStringLiteral("CFBundleName")).value_or(QString()); }
QString NSBundle::executableName() const { return m_info->stringForKey(QStringLiteral("CFBundleExecutable")).value_or(QString()); }
QString NSBundle::bundleVersion() const { return m_info->stringForKey(QStringLiteral("CFBundleVersion")).value_or(QString()); }
QString NSBundle::shortVersionString() const
{
    return m_info->stringForKey(QStringLiteral("CFBundleShortVersionString")).value_or(QString());
}
QString NSBundle::iconFile() const { return m_info->stringForKey(QStringLiteral("CFBundleIconFile")).value_or(QString()); }

QString NSBundle::executablePath() const
{
    const QString name = executableName();
    // Unlike pathForResource, this does not test whether the file exists.
    if (!isPlainFileName(name))
        return {};
    return contentsPath() + QStringLiteral("/MacOS/") + name;
}

QString NSBundle::pathForResource(const QString &name, const QString &extension) const
{
    // Name and extension are joined before the check, so a slash in either one is refused.
    const QString file = extension.isEmpty() ? name : name + u'.' + extension;
    if (!isPlainFileName(file))
        return {};
    return existingFile(resourcePath() + u'/' + file);
}

QString NSBundle::iconPath() const
{
    const QString name = iconFile();
    if (!isPlainFileName(name))
        return {};
    if (!QFileInfo(name).suffix().isEmpty())
        return pathForResource(name);
    // A name alone is an icon family; bundles made on Linux carry a PNG.
    const QString family = pathForResource(name, QStringLiteral("icns"));
    return family.isEmpty() ? pathForResource(name, QStringLiteral("png")) : family;
}

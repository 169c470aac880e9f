#include "platform/launch/ApplicationNames.h"

#include "platform/launch/ApplicationLaunch.h"
#include "platform/processes/ProcessLookup.h"
#include "platform/processes/Processes.h"

#include <QDir>
#include <QFileInfo>

namespace platform {

namespace {

const QLatin1String kBundleExtension(".app");

// "Finder" for ".../Finder.app".
QString bundleName(const QString &bundlePath)
{
    QString name = QFileInfo(bundlePath).fileName();
    if (name.endsWith(kBundleExtension, Qt::CaseInsensitive))
        name.chop(kBundleExtension.size());
    return name;
}

bool usableName(const QString &name)
{
    return !name.isEmpty() && !name.contains(u'/') && name != QLatin1String(".") && name != QLatin1String("..");
}

} // namespace

std::optional<ProcessSerialNumber> runningApplicationNamed(const QString &name)
{
    if (!usableName(name))
        return std::nullopt;
    std::optional<ProcessSerialNumber> caseless;
    for (const RunningApplication &application : runningApplicationList()) {
        const QString bundle = application.information.value(kProcessBundlePathKey).toString();
        if (bundle.isEmpty())
            continue;
        const QString found = bundleName(bundle);
        if (found == name)
            return application.psn;
        if (!caseless && found.compare(name, Qt::CaseInsensitive) == 0)
            caseless = application.psn;
    }
    return caseless;
}

std::optional<QString> findApplicationNamed(const QString &name)
{
    if (!usableName(name))
        return std::nullopt;
    std::optional<QString> caseless;
    const QString wanted = name + kBundleExtension;
    for (const QString &folder : applicationFolders()) {
        QStringList folders{folder};
        for (const QFileInfo &sub : QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
            if (!sub.fileName().endsWith(kBundleExtension, Qt::CaseInsensitive))
                folders.append(sub.absoluteFilePath());
        }
        for (const QString &place : folders) {
            for (const QFileInfo &entry : QDir(place).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
                if (entry.fileName() == wanted)
                    return entry.absoluteFilePath();
                if (!caseless && entry.fileName().compare(wanted, Qt::CaseInsensitive) == 0)
                    caseless = entry.absoluteFilePath();
            }
        }
    }
    return caseless;
}

} // namespace platform

/*
 * Carries out the workspace's requests by sending Apple events to the Finder, and picks a
 * document's application by reading bundles' property lists. Selecting and opening share one path:
 * the request is checked, a running Finder is found or launched, and the event is sent with the
 * caller blocked until the reply. The choice of application sends no event; it lists the bundles
 * in a fixed order and compares extensions. Nothing is cached, so each request looks for the
 * Finder and each choice reads the bundles again.
 */
#include "platform/launch/Workspace.h"

#include "platform/appleevents/AERegistry.h"
#include "platform/appleevents/AESend.h"
#include "platform/appleevents/DescriptorValues.h"
#include "platform/appleevents/FileURLDescriptors.h"
#include "platform/appleevents/FinderRegistry.h"
#include "platform/appleevents/ScriptingRegistry.h"
#include "platform/foundation/Bundle.h"
#include "platform/launch/ApplicationLaunch.h"
#include "platform/processes/ProcessLookup.h"
#include "platform/processes/Processes.h"

#include <QDir>
#include <QFileInfo>

#include <chrono>

namespace {

using namespace std::chrono_literals;

// A launch alone is not enough to send events to, so a newly launched Finder is awaited by its
// pid, with a limit of 30 seconds. The result is empty when the launch yields no application.
std::optional<ProcessSerialNumber> runningFinder()
{
    if (const std::optional<ProcessSerialNumber> finder = platform::firstApplicationWithBundleIdentifier(kFinderBundleIdentifier))
        return finder;
    const platform::LaunchOutcome launched =
        platform::launchApplication(kFinderBundleIdentifier, platform::LaunchInstance::ReuseRunning);
    if (!launched.application)
        return std::nullopt;
    return platform::waitForApplication(launched.application->pid, 30s);
}

// Sends the Finder the event with the item as its direct object; whether
// the Finder answered without an error.
bool askFinder(AEEventClass eventClass, AEEventID eventID, const QString &path)
{
    const std::optional<ProcessSerialNumber> finder = runningFinder();
    if (!finder)
        return false;
    SetFrontProcess(&*finder);
    AppleEvent event = platform::eventTo(*finder, eventClass, eventID);
    AEPutParamDesc(event, keyDirectObject, platform::fileURLList({path}));
    AppleEvent reply;
    // Two things can fail: the sending itself, reported by the return value, and the Finder's
    // handling of the event, reported as an error number inside the reply. Success needs both to
    // be clear.
    if (AESendMessage(event, reply, kAEWaitReply, kAEDefaultTimeout) != noErr)
        return false;
    return !platform::entryOf(reply, keyErrorNumber);
}

// Compares the canonical path of the item's parent with that of the folder, so links along the way
// do not matter, while an item that is itself a link is judged by where it lies. The folder may be
// any ancestor, not just the direct parent.
bool isInsideFolder(const QString &path, const QString &folder)
{
    const QFileInfo root(folder);
    if (!root.isDir())
        return false;
    const QString canonicalRoot = root.canonicalFilePath();
    const QString canonicalParent = QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath();
    // The added slash keeps siblings apart: with the root "/home/a", the parent "/home/a/b"
    // matches and "/home/ab" does not. The root folder needs its own case because adding a slash
    // to it gives "//", which no canonical path starts with.
    return canonicalParent == canonicalRoot || canonicalParent.startsWith(canonicalRoot + u'/')
        || canonicalRoot == QLatin1String("/");
}

// The extensions a bundle's document types list, lowered.
QStringList documentExtensions(const QString &bundlePath)
{
    QStringList extensions;
    const std::shared_ptr<NSBundle> bundle = NSBundle::bundleWithPath(bundlePath);
    if (!bundle)
        return extensions;
    const platform::PlistRef types = bundle->objectForInfoDictionaryKey(QStringLiteral("CFBundleDocumentTypes"));
    const auto typeList = types ? types->asArray() : nullptr;
    if (!typeList)
        return extensions;
    // Entries of the wrong shape are skipped, as the Mac skips them.
    for (const platform::PlistRef &type : typeList->items()) {
        const auto record = type ? type->asDictionary() : nullptr;
        const auto list = record ? record->arrayForKey(QStringLiteral("CFBundleTypeExtensions")) : nullptr;
        if (!list)
            continue;
        for (const platform::PlistRef &extension : list->items()) {
            if (const std::optional<QString> text = extension ? extension->asString() : std::nullopt)
                extensions.append(text->toLower());
        }
    }
    return extensions;
}

// The order decides which application wins: folder by folder, then by name. Bundles are also found
// one folder down, so "Utilities/Tool.app" is listed but "Utilities/More/Tool.app" is not.
QStringList applicationBundles()
{
    QStringList bundles;
    for (const QString &folder : platform::applicationFolders()) {
        const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo &entry : entries) {
            if (entry.suffix().compare(QLatin1String("app"), Qt::CaseInsensitive) == 0) {
                bundles.append(entry.absoluteFilePath());
                // A bundle is not searched further, so an application packed inside another is not
                // offered.
                continue;
            }
            for (const QFileInfo &inner : QDir(entry.absoluteFilePath()).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
                if (inner.suffix().compare(QLatin1String("app"), Qt::CaseInsensitive) == 0)
                    bundles.append(inner.absoluteFilePath());
            }
        }
    }
    return bundles;
}

} // namespace

NSWorkspace &NSWorkspace::sharedWorkspace()
{
    static NSWorkspace workspace;
    return workspace;
}

bool NSWorkspace::selectFile(const QString &fullPath, const QString &inFileViewerRootedAtPath)
{
    // A relative or empty path is refused here, before a Finder would be launched for it.
    if (!fullPath.startsWith(u'/'))
        return false;
    if (!inFileViewerRootedAtPath.isEmpty() && !isInsideFolder(fullPath, inFileViewerRootedAtPath))
        return false;
    return askFinder(kAEMiscStandards, kAEMakeObjectsVisible, fullPath);
}

bool NSWorkspace::openFile(const QString &fullPath)
{
    if (!fullPath.startsWith(u'/'))
        return false;
    return askFinder(kCoreEventClass, kAEOpenDocuments, fullPath);
}

namespace platform {

std::optional<QString> applicationForDocument(const QString &path)
{
    // Only the part after the last dot counts, lowered to match the lowered lists: "Report.TXT"
    // gives "txt" and "a.tar.gz" gives "gz".
    const QString extension = QFileInfo(path).suffix().toLower();
    std::optional<QString> takesAny;
    for (const QString &bundle : applicationBundles()) {
        const QStringList extensions = documentExtensions(bundle);
        if (!extension.isEmpty() && extensions.contains(extension))
            return bundle;
        // The first "*" is only remembered, and the loop goes on, so a later bundle that names the
        // extension still wins over it.
        if (!takesAny && extensions.contains(QStringLiteral("*")))
            takesAny = bundle;
    }
    return takesAny;
}

} // namespace platform

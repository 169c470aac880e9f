/*
 * Carries out the Finder's scripting commands and its inspection events as Apple Event handlers. A
 * command turns its direct object into paths and checks that the items exist before it moves,
 * opens or shows anything; a delete or a move then puts the item's new place in the reply as a
 * file URL. An error ends a handler early, and where there is something to tell the user, failure
 * puts the message in the reply. The installed handlers hold references to the Finder, the
 * information windows and the opener, so those objects must outlive them.
 */
#include "desktop/finder/ScriptingEvents.h"

#include "desktop/contract/FinderInspectionEvents.h"
#include "desktop/contract/ScriptingSpecifiers.h"
#include "desktop/finder/DocumentOpener.h"
#include "desktop/finder/Finder.h"
#include "desktop/finder/InformationWindows.h"
#include "platform/appkit/WindowSnapshots.h"
#include "platform/appleevents/AECoercion.h"
#include "platform/appleevents/AEErrors.h"
#include "platform/appleevents/AEEventHandlers.h"
#include "platform/appleevents/AERegistry.h"
#include "platform/appleevents/DescriptorValues.h"
#include "platform/appleevents/FileURLDescriptors.h"
#include "platform/appleevents/ScriptingRegistry.h"
#include "platform/files/Aliases.h"
#include "platform/files/FileManagerErrors.h"
#include "platform/files/ItemMove.h"
#include "platform/files/Trash.h"
#include "platform/foundation/Bundle.h"
#include "platform/launch/ApplicationLaunch.h"
#include "platform/launch/Workspace.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace finder {

namespace {

using platform::entryOf;

// The errors the Finder answers with beyond the Apple Event Manager's own.
constexpr OSErr dupFNErr = -48;                     // the name is taken
constexpr OSErr afpAccessDenied = -5000;            // the system refused
constexpr OSErr kLSApplicationNotFoundErr = -10814; // nothing opens the document

// Sets the reply's brief message and answers the error number.
OSErr failure(AppleEvent &reply, OSErr number, const QString &message)
{
    AEDesc text;
    AECreateDesc(typeUnicodeText, platform::unicodeTextData(message), text);
    AEPutParamDesc(reply, keyErrorString, text);
    // The number is not written into the reply here; it travels back as the handler's own result,
    // which lets callers write "return failure(...)".
    return number;
}

QString quoted(const QString &text)
{
    return u'"' + text + u'"';
}

// lstat does not follow a link, so a link whose target is gone still counts as an item that can be
// deleted, moved or revealed. Any failure of the call counts as absent.
bool existsAsItself(const QString &path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

// An item of a command: a "furl", or alias data resolved to where the item
// is now. Nothing for another type.
std::optional<QString> itemPathOf(const AEDesc &desc)
{
    if (desc.descriptorType == typeFileURL)
        return platform::pathOfFileURLDesc(desc);
    if (desc.descriptorType != typeAlias)
        return std::nullopt;
    const auto *bytes = std::get_if<QByteArray>(&desc.content);
    if (!bytes)
        return std::nullopt;
    // The alias calls work on a handle, so the descriptor's bytes are copied into a new one of the
    // same size.
    AliasHandle alias = NewHandle(bytes->size());
    std::memcpy(alias.data(), bytes->constData(), size_t(bytes->size()));
    FSRef ref;
    bool changed = false;
    QString path;
    // Both steps must succeed: the alias is resolved to a file reference, then the reference is
    // turned into a path. Whether the alias was out of date, as told by changed, makes no
    // difference here.
    if (FSResolveAlias(alias, ref, changed) != noErr || FSRefMakePath(ref, path) != noErr)
        return std::nullopt;
    return path;
}

// The items of a direct object: one item or a list of them.
OSErr itemPathsOf(const AppleEvent &event, QStringList &paths)
{
    const std::optional<AEDesc> direct = entryOf(event, keyDirectObject);
    if (!direct)
        return errAEParamMissed;
    QList<AEDesc> items;
    // The content and the descriptor type must both say list; anything else is treated as a single
    // item and left for itemPathOf to judge.
    if (const auto *list = std::get_if<platform::AEItems>(&direct->content); list && direct->descriptorType == typeAEList)
        items = QList<AEDesc>(list->begin(), list->end());
    else
        items.append(*direct);
    // An empty list is refused, so a caller that gets noErr has at least one path.
    if (items.isEmpty())
        return errAEWrongDataType;
    // One unusable item fails the whole command. The paths gathered before it stay in the list, so
    // a caller must not use them after an error.
    for (const AEDesc &item : std::as_const(items)) {
        const std::optional<QString> path = itemPathOf(item);
        if (!path)
            return errAEWrongDataType;
        paths.append(*path);
    }
    return noErr;
}

// Every item must be there before a command changes anything.
OSErr checkItemsExist(const QStringList &paths, AppleEvent &reply)
{
    for (const QString &path : paths) {
        if (!existsAsItself(path))
            return failure(reply, errAENoSuchObject, QStringLiteral("Can’t get file %1.").arg(quoted(path)));
    }
    return noErr;
}

// One item, not a list: what delete and move act on.
OSErr singleItemOf(const AppleEvent &event, AppleEvent &reply, QString &path)
{
    const std::optional<AEDesc> direct = entryOf(event, keyDirectObject);
    if (!direct)
        return errAEParamMissed;
    // A list is refused here without a test of its own, because itemPathOf knows only file URLs
    // and aliases.
    const std::optional<QString> item = itemPathOf(*direct);
    if (!item)
        return errAEWrongDataType;
    path = *item;
    return checkItemsExist({path}, reply);
}

QString nameOf(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    // The root has no file name, so messages show its path.
    return name.isEmpty() ? path : name;
}

OSErr deleteItem(const AppleEvent &event, AppleEvent &reply)
{
    QString path;
    if (const OSErr error = singleItemOf(event, reply, path))
        return error;
    const platform::TrashOutcome trashed = platform::moveToTrash(path);
    if (!trashed.path) {
        const QString message = QStringLiteral("Can’t move %1 to the Trash: %2.").arg(quoted(nameOf(path)), trashed.error);
        switch (trashed.failure) {
        // The item was there when singleItemOf looked, but it can vanish before the move, so this
        // case still needs the answer for a missing file.
        case platform::TrashFailure::NoSuchItem:
            return failure(reply, errAENoSuchObject, QStringLiteral("Can’t get file %1.").arg(quoted(path)));
        case platform::TrashFailure::NotPermitted:
            return failure(reply, afpAccessDenied, message);
        default:
            return failure(reply, errAEEventFailed, message);
        }
    }
    // The name in the Trash may differ from the old one, so the reply uses the path that
    // moveToTrash returned.
    return AEPutParamDesc(reply, keyDirectObject, platform::fileURLDesc(*trashed.path));
}

OSErr moveItem(const AppleEvent &event, AppleEvent &reply)
{
    QString path;
    if (const OSErr error = singleItemOf(event, reply, path))
        return error;
    const std::optional<AEDesc> destination = entryOf(event, keyAEInsertHere);
    if (!destination)
        return errAEParamMissed;
    const std::optional<QString> folder = itemPathOf(*destination);
    if (!folder)
        return errAEWrongDataType;
    const QFileInfo folderInfo(*folder);
    // isDir follows links, so a link to a folder is accepted as a destination; canonicalFilePath
    // below then yields the real folder.
    if (!folderInfo.isDir())
        return failure(reply, errAENoSuchObject, QStringLiteral("Can’t get folder %1.").arg(quoted(*folder)));
    // Only the parent is made canonical and the item's own name is added back later. Making the
    // whole path canonical would follow a link and name its target in place of the link.
    const QString parent = QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath();
    const QString target = folderInfo.canonicalFilePath();
    // Already there: the item is its own answer.
    if (parent == target)
        return AEPutParamDesc(reply, keyDirectObject, platform::fileURLDesc(parent + u'/' + QFileInfo(path).fileName()));
    const QString canonicalItem = parent + u'/' + QFileInfo(path).fileName();
    // The added slash keeps the test to whole path components: with the item "/a/b", the targets
    // "/a/b" and "/a/b/c" are refused, while "/a/bc" is allowed.
    if (target == canonicalItem || target.startsWith(canonicalItem + u'/'))
        return failure(reply, errAEEventFailed, QStringLiteral("Can’t move %1 into itself.").arg(quoted(nameOf(path))));
    const platform::ItemMoveOutcome moved = platform::moveItemIntoFolder(path, target);
    if (moved.path)
        return AEPutParamDesc(reply, keyDirectObject, platform::fileURLDesc(*moved.path));
    // The error is read as an errno value. POSIX lets a rename onto a directory that is not empty
    // report either EEXIST or ENOTEMPTY, so both mean that the name is taken.
    switch (moved.error) {
    case EEXIST:
    case ENOTEMPTY:
        return failure(reply, dupFNErr, QStringLiteral("An item named %1 already exists in %2.")
                                            .arg(quoted(nameOf(path)), quoted(nameOf(target))));
    case EXDEV:
        return failure(reply, errAEEventFailed, QStringLiteral("Can’t move %1 to another volume.").arg(quoted(nameOf(path))));
    case EACCES:
    case EPERM:
    case EROFS:
        return failure(reply, afpAccessDenied, QStringLiteral("You don’t have permission to move %1 to %2.")
                                                   .arg(quoted(nameOf(path)), quoted(nameOf(target))));
    default:
        return failure(reply, errAEEventFailed, QStringLiteral("Can’t move %1: %2.")
                                                    .arg(quoted(nameOf(path)), QString::fromLocal8Bit(std::strerror(moved.error))));
    }
}

// The front-most window on the folder, brought to the front, or a new one;
// nullptr when no more windows can be made.
FinderWindow *windowShowing(Finder &finder, const QString &folder)
{
    // An existing window is looked for first, so showing a folder again does not use up one more
    // window.
    FinderWindow *window = finder.windowOnFolder(folder);
    if (window) {
        finder.bringToFront(window);
        return window;
    }
    window = finder.makeWindow();
    if (window)
        window->setTarget(folder);
    return window;
}

// Finder windows and information windows share this answer when their limit is reached.
OSErr tooManyWindows(AppleEvent &reply)
{
    return failure(reply, memFullErr, QStringLiteral("The Finder has too many windows open. Close some and try again."));
}

OSErr revealItems(Finder &finder, const AppleEvent &event, AppleEvent &reply)
{
    QStringList paths;
    if (const OSErr error = itemPathsOf(event, paths))
        return error;
    if (const OSErr error = checkItemsExist(paths, reply))
        return error;
    // One window per folder, its items selected together.
    QStringList folders;
    // The hash has no dependable order, so folders records the order in which each folder first
    // came up. The items "/a/x", "/b/y" and "/a/z" give the folders "/a" and "/b", with "x" and
    // "z" to select in "/a".
    QHash<QString, QStringList> names;
    for (const QString &path : std::as_const(paths)) {
        const QFileInfo item(path);
        // The root has no parent to be shown in, so its own window opens, with nothing selected
        // because no name is added for it below. Canonical parents make two routes to one folder
        // share a window.
        const QString folder =
            item.fileName().isEmpty() ? QStringLiteral("/") : QFileInfo(item.absolutePath()).canonicalFilePath();
        if (!names.contains(folder)) {
            folders.append(folder);
            names.insert(folder, {});
        }
        if (!item.fileName().isEmpty())
            names[folder].append(item.fileName());
    }
    for (const QString &folder : std::as_const(folders)) {
        FinderWindow *window = windowShowing(finder, folder);
        if (!window)
            return tooManyWindows(reply);
        // This replaces the window's selection in one call, which is why the names were gathered
        // per folder beforehand.
        window->setSelection(names.value(folder));
    }
    return noErr;
}

// The suffix alone is not enough: a plain folder named "x.app" that yields no bundle opens as a
// folder.
bool isApplicationBundle(const QFileInfo &item)
{
    return item.isDir() && item.suffix().compare(QLatin1String("app"), Qt::CaseInsensitive) == 0
        && NSBundle::bundleWithPath(item.absoluteFilePath());
}

// Works in three passes: all paths must exist, every document must have an application, and only
// then are things opened. Folders and applications come before documents, whatever their order in
// the event.
OSErr openItems(Finder &finder, DocumentOpener &opener, const AppleEvent &event, AppleEvent &reply)
{
    QStringList paths;
    if (const OSErr error = itemPathsOf(event, paths))
        return error;
    // checkItemsExist would not do here, since it accepts a link whose target is gone;
    // QFileInfo::exists follows the link.
    for (const QString &path : std::as_const(paths)) {
        // Links are opened as what they lead to, as an alias is.
        if (!QFileInfo::exists(path))
            return failure(reply, errAENoSuchObject, QStringLiteral("Can’t get file %1.").arg(quoted(path)));
    }
    // What opens each document, found before anything opens.
    QStringList applications;
    QHash<QString, QStringList> documents;
    for (const QString &path : std::as_const(paths)) {
        const QFileInfo item(path);
        // Directories, application bundles among them, need no application to open them and wait
        // for the next loop.
        if (item.isDir())
            continue;
        const std::optional<QString> application = platform::applicationForDocument(path);
        if (!application)
            return failure(reply, kLSApplicationNotFoundErr,
                           QStringLiteral("No application knows how to open %1.").arg(quoted(item.fileName())));
        // Documents are grouped so that each application is asked once with all of its files. If
        // one editor takes "a.txt" and "c.txt" and a viewer takes "b.png", the editor gets both
        // texts in a single call.
        if (!documents.contains(*application))
            applications.append(*application);
        documents[*application].append(path);
    }
    for (const QString &path : std::as_const(paths)) {
        const QFileInfo item(path);
        // A bundle is also a directory, so it must be tested before the folder case or it would
        // open in a window.
        if (isApplicationBundle(item)) {
            const platform::LaunchOutcome launched =
                platform::launchApplication(item.canonicalFilePath(), platform::LaunchInstance::ReuseRunning);
            if (!launched.application)
                return failure(reply, errAEEventFailed, QStringLiteral("Can’t open %1: %2.").arg(quoted(item.fileName()), launched.error));
        } else if (item.isDir() && !windowShowing(finder, item.canonicalFilePath())) {
            // Reached only when a folder got no window. A document fails the isDir test, so this
            // loop passes over it.
            return tooManyWindows(reply);
        }
    }
    for (const QString &application : std::as_const(applications)) {
        QString error;
        if (!opener.open(application, documents.value(application), &error))
            return failure(reply, errAEEventFailed, QStringLiteral("Can’t open %1: %2.")
                                                        .arg(quoted(QFileInfo(application).completeBaseName()), error));
    }
    return noErr;
}

// The item is checked first because readItemInformation would accept a missing one and fill a
// window with empty texts.
OSErr openInformationWindow(InformationWindows &windows, const AEDesc &item, AppleEvent &reply)
{
    const std::optional<QString> path = itemPathOf(item);
    if (!path)
        return errAEWrongDataType;
    if (const OSErr error = checkItemsExist({*path}, reply))
        return error;
    return windows.show(*path) ? noErr : tooManyWindows(reply);
}

} // namespace

void installScriptingEventHandlers(Finder &finder, InformationWindows &informationWindows, DocumentOpener &opener)
{
    AEInstallEventHandler(kAECoreSuite, kAEDelete, deleteItem);
    AEInstallEventHandler(kAECoreSuite, kAEMove, moveItem);
    // Both events do the same thing, so one handler body serves the two.
    for (const AEEventID reveal : {kAEMakeObjectsVisible, kAESelect}) {
        AEInstallEventHandler(kAEMiscStandards, reveal, [&finder](const AppleEvent &event, AppleEvent &reply) {
            return revealItems(finder, event, reply);
        });
    }
    AEInstallEventHandler(kCoreEventClass, kAEOpenDocuments,
                          [&finder, &informationWindows, &opener](const AppleEvent &event, AppleEvent &reply) {
        const std::optional<AEDesc> direct = entryOf(event, keyDirectObject);
        // An object specifier is split off before openItems, which would refuse it as a wrong data
        // type. One that names no information window is answered with errAENotAnObjSpec.
        if (direct && direct->descriptorType == typeObjectSpecifier) {
            const std::optional<AEDesc> item = desktop::contract::itemOfInformationWindowSpecifier(*direct);
            return item ? openInformationWindow(informationWindows, *item, reply) : OSErr(errAENotAnObjSpec);
        }
        return openItems(finder, opener, event, reply);
    });
}

void installInspectionEventHandlers(Finder &finder, InformationWindows &informationWindows)
{
    using namespace desktop::contract;
    AEInstallEventHandler(platform::kStandInEventClass, kSelectionEventID, [&finder](const AppleEvent &, AppleEvent &reply) {
        const FinderWindow *front = finder.window(1);
        // Having no window is an error, while a window with nothing selected answers with a list
        // made from no paths.
        if (!front)
            return errAENoSuchObject;
        QStringList paths;
        const QString folder = front->properties().target;
        // The root already ends in a slash: "etc" in "/" becomes "/etc", while "a" in "/home"
        // becomes "/home/a".
        for (const QString &name : front->selection())
            paths.append(folder == QLatin1String("/") ? u'/' + name : folder + u'/' + name);
        return AEPutParamDesc(reply, keyDirectObject, platform::fileURLList(paths));
    });
    AEInstallEventHandler(platform::kStandInEventClass, kInformationWindowsEventID,
                          [&informationWindows](const AppleEvent &, AppleEvent &reply) {
        AEDescList list;
        // False asks for a plain list and not a record. Index 0 in AEPutDesc below appends, so the
        // reply keeps the front to back order.
        AECreateList(false, list);
        for (const ItemInformation &information : informationWindows.information())
            AEPutDesc(list, 0, itemInformationRecord(information));
        return AEPutParamDesc(reply, keyDirectObject, list);
    });
}

} // namespace finder

/*
 * Drives the Finder in two ways: by running AppleScript text built here, and by sending it an
 * Apple event. The move and the information windows standardise their paths, check that they exist
 * and put them into the script as quoted literals; the script's outcome then decides the answer.
 * The update event carries a file reference as raw bytes instead, and its path overload only makes
 * that reference before handing over to the other one.
 */
#include "helpers/TNUtils/FinderFileOperations.h"

#include "aevt/ProcessTargets.h"
#include "aevt/SendAndForget.h"
#include "helpers/TNCoreUtils/FileExistence.h"
#include "helpers/TNCoreUtils/ScriptExecution.h"
#include "helpers/TNCoreUtils/TextEditing.h"
#include "helpers/TNUtils/FileOperations.h"
#include "helpers/TNUtils/FileReferences.h"
#include "platform/appleevents/AEDesc.h"
#include "platform/foundation/PathStandardization.h"

namespace TNUtils {

namespace {

// The inside of a quoted text of the script; concatenated, never a format.
QString quoted(const QString &path)
{
    // Without the escaping, a double quote in a file name would end the literal early and the rest
    // of the name would be read as script.
    return u'"' + TNCoreUtils::tnStringByEscapingDoubleQuotes(path) + u'"';
}

} // namespace

std::optional<QString> tnMoveToFolder(const QString &path, const QString &folder)
{
    const QString item = stringByStandardizingPath(path);
    const QString destination = stringByStandardizingPath(folder);
    if (!TNCoreUtils::QFCPathExists(item) || !TNCoreUtils::QFCPathExists(destination))
        return std::nullopt;
    // The Finder answers a move with a reference to the moved item. Its text form is a
    // colon-separated path, which the last line turns into a POSIX path; the value of that line is
    // the script's result.
    const QString source = QStringLiteral("set x to POSIX file ") + quoted(item) + QStringLiteral("\n") +
                           QStringLiteral("set y to POSIX file ") + quoted(destination) + QStringLiteral("\n") +
                           QStringLiteral("tell application \"Finder\" to set z to move x to y\n"
                                          "tell application \"Finder\" to set r to z as text\n"
                                          "POSIX path of r\n");
    return TNCoreUtils::tnExecuteAsAppleScript(source);
}

bool tnUpdatePathInFinder(const FSRef &ref)
{
    // A reference that names no item (a zero-filled one, or one whose item
    // is gone) tells the Finder nothing.
    QString path;
    if (FSRefMakePath(ref, path) != noErr)
        return false;
    const NSAppleEventDescriptorPtr event = tnFinderAppleEventWithEventID(fourCharCode("fupd"));
    if (!event)
        return false;
    const auto reference = NSAppleEventDescriptor::descriptorWithDescriptorType(fourCharCode("fsrf"),
        QByteArrayView(reinterpret_cast<const char *>(ref.hidden), sizeof ref.hidden));
    if (!reference)
        return false;
    event->setDescriptor(reference, keyDirectObject);
    return tnSend(event);
}

bool tnUpdatePathInFinder(const QString &path)
{
    FSRef ref;
    if (!QFPathGetFSRef(path, &ref, false))
        return false;
    return tnUpdatePathInFinder(ref);
}

bool tnShowFinderInfo(const QVariantList &paths)
{
    QString source = QStringLiteral("tell application \"Finder\" to activate\n");
    bool any = false;
    for (const QVariant &element : paths) {
        // Only an element that already holds a QString counts; a number, for example, is skipped,
        // not converted to text.
        if (!element.isValid() || element.isNull() || element.typeId() != QMetaType::QString)
            continue;
        const QString path = stringByStandardizingPath(element.toString());
        if (!TNCoreUtils::QFCPathExists(path))
            continue;
        source += QStringLiteral("set x to POSIX file ") + quoted(path) + QStringLiteral(" as text\n") +
                  QStringLiteral("tell application \"Finder\" to open information window of alias x\n");
        any = true;
    }
    if (!any)
        return false;
    // An error stops the script where it occurs, so false can still mean that windows of earlier
    // paths were opened.
    std::optional<QString> error;
    TNCoreUtils::tnExecuteAsAppleScript(source, &error);
    return !error.has_value();
}

} // namespace TNUtils

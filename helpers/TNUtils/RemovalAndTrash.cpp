#include "helpers/TNUtils/RemovalAndTrash.h"

#include "helpers/TNCoreUtils/FileExistence.h"
#include "helpers/TNCoreUtils/ScriptExecution.h"
#include "helpers/TNCoreUtils/TextEditing.h"
#include "helpers/TNUtils/FileReferences.h"
#include "platform/files/FSRef.h"
#include "platform/files/FileManagerErrors.h"
#include "platform/files/ItemRemoval.h"
#include "platform/foundation/PathStandardization.h"

#include <QPointer>
#include <QTimer>
#include <QtGlobal>

#include <cerrno>

namespace TNUtils {

namespace {

// A minute of retries, one a second: an item still busy after that is
// held by something that will not let go soon, and the run loop should not
// carry the timer for the program's whole life.
constexpr int kBusyRetries = 60;

// The platform's removal, told to the operation's handler: each item before
// it goes, and each failure as the handler's error description.
class HandlerObserver : public platform::ItemRemovalObserver
{
public:
    explicit HandlerObserver(TNFileManagerHandler *handler) : m_handler(handler) {}

    void willRemove(const QString &path) override
    {
        if (m_handler)
            m_handler->fileManagerWillProcessPath(path);
    }

    bool proceedAfterError(const QString &path, const QString &reason) override
    {
        const QVariantMap errorInfo{
            {QStringLiteral("Error"), QStringLiteral("Could not remove “%1”: %2.").arg(path, reason)},
            {QStringLiteral("Path"), path},
        };
        return m_handler && m_handler->fileManagerShouldProceedAfterError(errorInfo);
    }

private:
    TNFileManagerHandler *m_handler;
};

void deleteWhenNotBusy(const QPointer<QObject> &target, bool hasTarget, const QString &path, int retriesLeft)
{
    FSRef ref;
    if (!QFPathGetFSRef(path, &ref, false))
        return;
    if (FSDeleteObject(ref) != fBsyErr || retriesLeft <= 0)
        return;
    const auto retry = [target, hasTarget, path, retriesLeft] {
        deleteWhenNotBusy(target, hasTarget, path, retriesLeft - 1);
    };
    if (!hasTarget)
        QTimer::singleShot(1000, retry);
    else if (target)
        QTimer::singleShot(1000, target.data(), retry);
}

} // namespace

void TNFileManagerHandler::fileManagerWillProcessPath(const QString &)
{
}

bool TNFileManagerHandler::fileManagerShouldProceedAfterError(const QVariantMap &errorInfo)
{
    m_errorInfo = errorInfo;
    return false;
}

bool removeFileAtPath(const QString &path, TNFileManagerHandler *handler)
{
    HandlerObserver observer(handler);
    return platform::removeItemTree(path, &observer);
}

bool tnRemoveFile(const QString &path)
{
    return removeFileAtPath(path, nullptr);
}

bool tnRemoveFileIfExists(const QString &path)
{
    if (!TNCoreUtils::QFCPathExistsTraverseLink(path, false))
        return true;
    return tnRemoveFile(path);
}

std::optional<QString> tnRemoveFile2(const QString &path)
{
    TNFileManagerHandler handler;
    const bool removed = removeFileAtPath(path, &handler);
    std::optional<QString> reason;
    if (handler.errorInfo())
        reason = handler.errorInfo()->value(QStringLiteral("Error")).toString();
    if (!removed && !reason)
        reason = QStringLiteral("Could not delete file item.");
    return reason;
}

bool tnRemoveFiles(const QVariantList &paths)
{
    bool allGone = true;
    for (const QVariant &element : paths) {
        if (!element.isValid() || element.isNull())
            continue;
        // Only paths can be removed; anything else is an element that failed.
        if (element.typeId() != QMetaType::QString) {
            allGone = false;
            continue;
        }
        if (!tnRemoveFileIfExists(stringByStandardizingPath(element.toString())))
            allGone = false;
    }
    return allGone;
}

void tnRemovePathAfterNotBusy(QObject *target, const QString &path)
{
    deleteWhenNotBusy(QPointer<QObject>(target), target != nullptr, path, kBusyRetries);
}

std::optional<QString> tnMoveToTrash(const QString &path)
{
    return tnMoveToTrash(path, nullptr);
}

std::optional<QString> tnMoveToTrash(const QString &path, std::optional<QString> *error)
{
    const QString standardized = stringByStandardizingPath(path);
    if (!TNCoreUtils::QFCPathExists(standardized)) {
        if (error)
            *error = qt_error_string(ENOENT);
        return std::nullopt;
    }
    // The path goes into the script as the inside of a quoted string;
    // concatenation, never a format, so nothing in it is read as one.
    const QString source = QStringLiteral("set x to POSIX file \"") +
                           TNCoreUtils::tnStringByEscapingDoubleQuotes(standardized) + QStringLiteral("\"\n") +
                           QStringLiteral("tell application \"Finder\" to set y to delete x\n"
                                          "tell application \"Finder\" to set r to y as text\n"
                                          "POSIX path of r\n");
    return TNCoreUtils::tnExecuteAsAppleScript(source, error);
}

} // namespace TNUtils

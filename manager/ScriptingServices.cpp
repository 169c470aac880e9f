/*
 * Binds each operation of the set to its helper-library function, so that none is left empty and
 * taken for unavailable.
 */
#include "manager/ScriptingServices.h"

#include "helpers/TNAppUtils/FinderRevealAndOpen.h"
#include "helpers/TNCoreUtils/ScriptExecution.h"
#include "helpers/TNUtils/RemovalAndTrash.h"

#include <QVariantList>

namespace manager {

ScriptingServices desktopScriptingServices()
{
    // The initialisers are matched to the struct's fields by position, so both must keep the same
    // order.
    return {
        [](const QString &path, std::optional<QString> *error) { return TNUtils::tnMoveToTrash(path, error); },
        [](const QStringList &paths) {
            QVariantList items;
            for (const QString &path : paths)
                items.append(path);
            return TNAppUtils::tnRevealItemsInFinder(items);
        },
        TNAppUtils::QFAPathRevealInFinder,
        [](const QString &source) { TNCoreUtils::tnExecuteAsAppleScript(source); },
    };
}

} // namespace manager

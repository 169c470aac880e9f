#pragma once
// Opening documents with their application without ever waiting on it, as
// the Finder must (an application may be sending to the Finder right now):
// the application is launched, or found running, and once it is on the
// desktop it gets the open-documents event, sent without waiting for a
// reply. An application that does not come up within a while is given up.

#include "platform/foundation/MacTypes.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <sys/types.h>

namespace finder {

class DocumentOpener
{
public:
    DocumentOpener();

    // False, with the reason in *error, when the application cannot be
    // launched.
    bool open(const QString &application, const QStringList &documents, QString *error);

private:
    struct Pending {
        pid_t pid;
        QStringList documents;
        qint64 deadlineMs;
    };
    void deliverPending();

    QList<Pending> m_pending;
    QTimer m_poll;
};

} // namespace finder

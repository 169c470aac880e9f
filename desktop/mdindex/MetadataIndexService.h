#pragma once
// The metadata service on the desktop bus: the object exported at
// /MetadataIndex under the name org.frestle.MetadataIndex
// (platform/metadata/MetadataIndexInterface.xml). It answers callers of the
// same user only, refuses requests beyond the contract's limits, and answers
// from the index.

#include "desktop/mdindex/IndexKeeper.h"

#include <QByteArrayList>
#include <QDBusConnection>
#include <QDBusContext>
#include <QHash>
#include <QObject>
#include <QStringList>

#include <optional>

namespace mdindex {

class MetadataIndexService : public QObject, protected QDBusContext
{
    Q_OBJECT

public:
    explicit MetadataIndexService(IndexKeeper &keeper, QObject *parent = nullptr);

    // Exports the object and takes the service's name; false, with the
    // reason, when the bus refused either (another service runs).
    bool serveOn(QDBusConnection bus, QString *error);

    // The checks apart from the bus: whether the request keeps to the limits.
    static bool isValidRequest(const QByteArrayList &names, const QStringList &kinds, const QByteArrayList &roots);

public slots:
    // Called by the generated adaptor.
    uint Search(const QByteArrayList &names, const QStringList &kinds, const QByteArrayList &roots, uint after,
                QByteArrayList &paths, uint &next);
    uint Limits(uint &unwatchedFolders);

signals:
    void LimitsChanged(uint unreadableFolders, uint unwatchedFolders);

private:
    std::optional<uint> callerUid();
    bool refuseOtherUsers();

    IndexKeeper &m_keeper;
    QHash<QString, uint> m_uidOfSender; // bounded: cleared when large
};

} // namespace mdindex

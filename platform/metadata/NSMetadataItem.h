#pragma once
// One result of a metadata query and the attributes it answers.

#include <QString>
#include <QVariant>

inline const QString kMDItemPath = QStringLiteral("kMDItemPath");
inline const QString kMDItemFSName = QStringLiteral("kMDItemFSName");
inline const QString kMDItemKind = QStringLiteral("kMDItemKind");

class NSMetadataItem {
public:
    // The item of no result: every attribute is null.
    NSMetadataItem() = default;
    NSMetadataItem(QString path, QString kind);

    // kMDItemPath (absolute), kMDItemFSName (its last component) and
    // kMDItemKind as strings; any other attribute is null.
    QVariant valueForAttribute(const QString &attribute) const;

private:
    QString m_path;
    QString m_kind;
};

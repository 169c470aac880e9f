/*
 * Answers three attributes from a stored path and kind, cutting the name from the path on request;
 * an empty path makes every attribute null.
 */
#include "platform/metadata/NSMetadataItem.h"

NSMetadataItem::NSMetadataItem(QString path, QString kind)
    : m_path(std::move(path)), m_kind(std::move(kind))
{
}

QVariant NSMetadataItem::valueForAttribute(const QString &attribute) const
{
    if (m_path.isEmpty())
        return {};
    if (attribute == kMDItemPath)
        return m_path;
    if (attribute == kMDItemFSName)
        return m_path.mid(m_path.lastIndexOf(u'/') + 1);
    if (attribute == kMDItemKind)
        return m_kind;
    return {};
}

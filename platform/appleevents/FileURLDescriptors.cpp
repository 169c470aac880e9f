#include "platform/appleevents/FileURLDescriptors.h"

#include <QUrl>

namespace platform {

AEDesc fileURLDesc(const QString &path)
{
    // A path starting "//" would name a host in a URL; for a local path the
    // extra separators mean nothing.
    QString local = path;
    while (local.startsWith(QLatin1String("//")))
        local.remove(0, 1);
    AEDesc desc;
    AECreateDesc(typeFileURL, QUrl::fromLocalFile(local).toEncoded(), desc);
    return desc;
}

std::optional<QString> pathOfFileURLDesc(const AEDesc &desc)
{
    const auto *bytes = std::get_if<QByteArray>(&desc.content);
    if (desc.descriptorType != typeFileURL || !bytes)
        return std::nullopt;
    const QUrl url = QUrl::fromEncoded(*bytes, QUrl::StrictMode);
    // Another host's file is none of ours; an encoded separator would make
    // a name that no folder can hold into two components.
    if (!url.isValid() || !url.isLocalFile() || (!url.host().isEmpty() && url.host() != QLatin1String("localhost"))
        || url.path(QUrl::FullyEncoded).contains(QLatin1String("%2F"), Qt::CaseInsensitive))
        return std::nullopt;
    // "file://localhost/..." is the older spelling of the same local URL.
    QString path = url.path(QUrl::FullyDecoded);
    if (!path.startsWith(u'/') || path.contains(QChar(0)))
        return std::nullopt;
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

AEDescList fileURLList(const QList<QString> &paths)
{
    AEDescList list;
    AECreateList(false, list);
    for (const QString &path : paths)
        AEPutDesc(list, 0, fileURLDesc(path));
    return list;
}

} // namespace platform

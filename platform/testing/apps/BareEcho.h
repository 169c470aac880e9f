#pragma once
// A plain bus method that returns its argument: the yardstick that the event
// transport is measured against.

#include <QByteArray>
#include <QObject>
#include <QString>

inline const QString kBareEchoPath = QStringLiteral("/BareEcho");
inline const QString kBareEchoInterface = QStringLiteral("org.frestle.test.BareEcho");

class BareEcho : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.frestle.test.BareEcho")

public slots:
    QByteArray Echo(const QByteArray &payload) { return payload; }
};

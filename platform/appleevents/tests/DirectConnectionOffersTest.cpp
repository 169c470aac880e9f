// What a sender does with the direct connection a peer offers. Whoever
// answers on the bus in the target's name chooses the address, so an offer is
// outside input: here a peer answers with addresses that would start a
// program, reach a network port, or lead to another process's socket.
#include "platform/appleevents/AETransport.h"

#include "platform/appleevents/AESend.h"
#include "platform/appleevents/DescriptorValues.h"
#include "platform/appleevents/DirectConnectionChecks.h"
#include "platform/bus/DesktopBus.h"
#include "platform/foundation/PrivateFolders.h"
#include "platform/bus/SerialNumbers.h"
#include "platform/testing/PrivateSessionTest.h"

#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusServer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <unistd.h>

#include <memory>

namespace {

using platform::testing::testApplication;

// Offers whatever address it was given, from a connection of its own whose
// requests are served on a thread of their own, so that the test's blocking
// sends reach it.
class AddressOffer : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.frestle.AppleEvents")

public:
    explicit AddressOffer(QString address)
        : m_address(std::move(address))
    {
    }

public slots:
    QString DirectAddress() const { return m_address; }

private:
    QString m_address;
};

class OfferingPeer
{
public:
    explicit OfferingPeer(const QString &address)
        : m_name(QStringLiteral("offering-peer-%1").arg(++s_made)),
          m_offer(std::make_unique<AddressOffer>(address))
    {
        m_thread.start();
        m_offer->moveToThread(&m_thread);
        QDBusConnection connection = QDBusConnection::connectToBus(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"), m_name);
        m_registered = connection.registerObject(platform::kAppleEventsObjectPath, m_offer.get(),
                                                 QDBusConnection::ExportAllSlots);
        m_psn = platform::serialNumberOfBusName(connection.baseService());
    }

    ~OfferingPeer()
    {
        QDBusConnection::disconnectFromBus(m_name);
        m_thread.quit();
        m_thread.wait();
    }

    std::optional<ProcessSerialNumber> psn() const { return m_registered ? m_psn : std::nullopt; }

private:
    static inline int s_made = 0;
    QString m_name;
    QThread m_thread;
    std::unique_ptr<AddressOffer> m_offer;
    bool m_registered = false;
    std::optional<ProcessSerialNumber> m_psn;
};

class DirectConnectionOffers : public platform::testing::PrivateSessionTest
{
protected:
    void SetUp() override
    {
        PrivateSessionTest::SetUp();
        echo = launch(testApplication(QStringLiteral("Echo")));
        ASSERT_TRUE(echo);
        const QDBusReply<QString> address = platform::desktopBus().call(QDBusMessage::createMethodCall(
            platform::busNameOfSerialNumber(*echo), platform::kAppleEventsObjectPath, platform::kAppleEventsInterface,
            QStringLiteral("DirectAddress")));
        ASSERT_TRUE(address.isValid());
        echoAddress = address.value();
        const std::optional<QString> runtime = platform::privateRuntimeFolder();
        ASSERT_TRUE(runtime);
        runtimeFolder = *runtime;
    }

    std::optional<ProcessSerialNumber> echo;
    QString echoAddress;
    QString runtimeFolder;
};

TEST_F(DirectConnectionOffers, AnythingButThisUsersSocketOfTheNamedProcessIsRefused)
{
    const QString marker = home() + QStringLiteral("/ran");
    const QString run = QStringLiteral("unixexec:path=/bin/sh,argv0=sh,argv1=-c,argv2=touch%20") + marker;
    // A socket that this process serves, outside the runtime folder.
    QDBusServer outside(QStringLiteral("unix:dir=") + home());
    ASSERT_TRUE(outside.isConnected());
    const QString echoSocket = echoAddress.section(QLatin1Char(','), 0, 0).mid(QStringLiteral("unix:path=").size());
    const QString offers[] = {
        run,
        QStringLiteral("tcp:host=127.0.0.1,port=9"),
        QStringLiteral("unix:abstract=frestle-offer"),
        QStringLiteral("unix:path=%1;%2").arg(echoSocket, run),
        QStringLiteral("unix:path=%1,argv0=x").arg(echoSocket),
        QStringLiteral("unix:path=%1/../%2").arg(runtimeFolder, echoSocket.mid(runtimeFolder.size() + 1)),
        QStringLiteral("unix:path=%1/nothing-here").arg(runtimeFolder),
        QStringLiteral("unix:path=%1").arg(runtimeFolder),
        outside.address(),
        // The real socket, offered by a process that does not listen on it.
        echoAddress,
    };
    for (const QString &offer : offers) {
        const OfferingPeer peer(offer);
        ASSERT_TRUE(peer.psn());
        EXPECT_FALSE(platform::useDirectConnection(*peer.psn())) << offer.toStdString();
        EXPECT_FALSE(platform::hasDirectConnection(*peer.psn()));
    }
    EXPECT_FALSE(QFile::exists(marker)) << "the offered program ran";
    // The real receiver is still taken at its word.
    EXPECT_TRUE(platform::useDirectConnection(*echo));
}

TEST_F(DirectConnectionOffers, NoneIsTakenWhenTheRuntimeFolderIsOpenToOthers)
{
    const QFile::Permissions closed = QFile::permissions(runtimeFolder);
    ASSERT_TRUE(QFile::setPermissions(runtimeFolder, closed | QFile::ExeOther | QFile::ExeGroup));
    const bool taken = platform::useDirectConnection(*echo);
    QFile::setPermissions(runtimeFolder, closed);
    EXPECT_FALSE(taken);
    // Still reached, by the bus.
    AppleEvent reply;
    EXPECT_EQ(AESendMessage(platform::eventTo(*echo, fourCharCode("test"), fourCharCode("echo")), reply, kAEWaitReply,
                            kAEDefaultTimeout),
              noErr);
}

// An address's value escapes every byte but a few: a runtime folder whose
// name holds a comma, a space and a percent sign is still taken, and the
// address given back leads to the same socket.
TEST(DirectAddressCheck, TakesASocketWhosePathNeedsEscaping)
{
    platform::testing::ensureCoreApplication();
    const QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    const QString folder = base.path() + QStringLiteral("/run, 100% mine");
    ASSERT_TRUE(QDir().mkdir(folder));
    ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder));
    const QString escapedFolder = QString(folder).replace(QLatin1Char('%'), QStringLiteral("%25"))
                                      .replace(QLatin1Char(','), QStringLiteral("%2c"))
                                      .replace(QLatin1Char(' '), QStringLiteral("%20"));
    QDBusServer server(QStringLiteral("unix:path=") + escapedFolder + QStringLiteral("/socket"));
    ASSERT_TRUE(server.isConnected()) << server.lastError().message().toStdString();
    const platform::DirectAddressCheck check = platform::checkDirectAddress(server.address());
    ASSERT_TRUE(check.address) << check.refusal.toStdString();
    QDBusConnection peer = QDBusConnection::connectToPeer(*check.address, QStringLiteral("escaped-peer"));
    EXPECT_TRUE(peer.isConnected());
    EXPECT_TRUE(platform::isPeerConnectionOf(peer, ::getpid()));
    EXPECT_FALSE(platform::isPeerConnectionOf(peer, ::getppid()));
    QDBusConnection::disconnectFromPeer(QStringLiteral("escaped-peer"));

    // Nothing is taken where the runtime folder is not a private one.
    qputenv("XDG_RUNTIME_DIR", "relative/run");
    EXPECT_FALSE(platform::checkDirectAddress(server.address()).address);
    qputenv("XDG_RUNTIME_DIR", saved);
}

} // namespace

#include "DirectConnectionOffersTest.moc"

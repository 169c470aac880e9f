#pragma once
// Test support for Frestle Manager: a scratch home (preferences live there)
// with folders of bundles, and the stores' contents as property lists.

#include "platform/foundation/PropertyList.h"
#include "platform/foundation/PropertyListValue.h"
#include "platform/foundation/SystemObserver.h"
#include "platform/testing/NoticeRecorder.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <optional>
#include <ostream>

#include <gtest/gtest.h>

// For readable failures.
inline void PrintTo(const QString &string, std::ostream *out)
{
    *out << '"' << string.toStdString() << '"';
}

namespace platform {
inline void PrintTo(const SystemNotice &notice, std::ostream *out)
{
    *out << (notice.kind == SystemNotice::Kind::Beep ? "beep" : "line \"" + notice.text.toStdString() + "\"");
}
} // namespace platform

namespace manager::testing {

// Writes <path>/Contents/Info.plist; empty version texts leave their key out.
void makeBundle(const QString &path, const QString &identifier, const QString &shortVersion = {},
                const QString &version = {});
void makeFrestle(const QString &path, const QString &shortVersion = QStringLiteral("1.0"),
                 const QString &version = QStringLiteral("1"));

// Makes a copy at path that runs: Frestle's bundle around the executable
// of another application (standIn, an executable's path), which answers
// the quit event.
void makeRunnableFrestle(const QString &path, const QString &standIn, const QString &shortVersion = QStringLiteral("1.0"),
                         const QString &version = QStringLiteral("7"));

platform::PlistRef loginItem(const QString &path);
platform::PlistRef toolbarItem(qint64 type, const QString &location);
platform::PlistRef arrayOf(std::vector<platform::PlistRef> items);

// The file of a preference domain in the current home folder.
QString domainFile(const QString &domain);
// A file's bytes; empty when it cannot be read.
QByteArray fileBytes(const QString &path);

// What a user notices, for exact comparison.
platform::SystemNotice beep();
platform::SystemNotice line(const QString &text);

using platform::testing::NoticeRecorder;

// Writes a list into a domain's file as another program would.
void storeList(const QString &domain, const QString &key, const platform::PlistRef &list);
platform::PlistRef storedList(const QString &domain, const QString &key);
// The "Path" of each record in a stored list ("<no path>" for a record
// without one).
QStringList storedPaths(const QString &domain, const QString &key);

// A copy's CFBundleIconFile, and the format its Info.plist was read in.
std::optional<QString> iconOf(const QString &bundle, platform::PlistFormat *format = nullptr);

// HOME and the metadata query's scope point into a scratch folder for the
// test's whole run; the controller's preference domains are read from there.
class ScratchHomeTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    QString home() const { return m_home.path(); }
    QString disk() const { return m_home.path() + QStringLiteral("/Disk"); }

private:
    QTemporaryDir m_home;
    QByteArray m_savedHome;
};

} // namespace manager::testing

namespace manager::testing {

// Serves the event loop (a QCoreApplication is made when there is none)
// until the condition holds or the time is up.
bool waitUntil(const std::function<bool()> &condition, std::chrono::milliseconds timeout = std::chrono::seconds(10));

} // namespace manager::testing

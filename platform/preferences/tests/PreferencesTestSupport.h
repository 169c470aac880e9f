#pragma once
// A temporary home folder for each preferences test (HOME points into it
// for the test's whole run), the helper process run in it, and the domain
// files as another program would read and write them.

#include "platform/foundation/PropertyList.h"
#include "platform/preferences/CFPreferences.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace platform::testing {

struct HelperRun {
    int exitCode = -1; // -1 when it did not finish normally
    QString output;
    QString error;
};

class PreferencesTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    QString home() const { return m_home.path(); }
    QString folder() const;
    QString domainFile(const QString &domain) const;
    QStringList folderEntries() const; // hidden ones too, sorted

    // Runs the helper to its end (or a generous time-out) in this home.
    HelperRun runHelper(const QStringList &arguments, const QString &program = QStringLiteral(PREFERENCES_TEST_HELPER)) const;
    // Starts it; the caller waits for it.
    void startHelper(QProcess &process, const QStringList &arguments) const;

    // Another program's view of a domain file.
    QByteArray fileBytes(const QString &domain) const;
    void writeFile(const QString &domain, const QByteArray &bytes) const;
    void writeDomain(const QString &domain, const PlistValue &dictionary, PlistFormat format = PlistFormat::Binary) const;
    std::shared_ptr<const PlistDictionary> readDomain(const QString &domain) const; // null when it does not read

private:
    QProcessEnvironment helperEnvironment() const;

    QTemporaryDir m_home;
    QByteArray m_savedHome;
};

// The three preference calls for the current user on any host, shortened.
PlistRef copyValue(const QString &key, const QString &domain);
void setValue(const QString &key, const PlistRef &value, const QString &domain);
bool synchronize(const QString &domain);

// A dictionary of string values, in the order given.
std::shared_ptr<PlistDictionary> stringDictionary(std::initializer_list<std::pair<const char *, const char *>> entries);
// "text" as a shared value; shorter to read in expectations.
PlistRef text(const char *text);
// The value's text, or "<none>"/"<not a string>" so that a failed check says what it got.
QString textOf(const PlistRef &value);

} // namespace platform::testing

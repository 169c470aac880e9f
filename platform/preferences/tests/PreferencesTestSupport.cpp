/*
 * Runs each test against a throwaway home folder: SetUp points HOME at it and TearDown puts the
 * earlier value back. Paths for the domain files are built from that home, and the same home is
 * handed to the helper process, so the test and the helper meet in the same files. The file
 * functions go through the disk and the property list reader and writer, not through the
 * preference calls under test, and so can check those calls independently.
 */
#include "PreferencesTestSupport.h"

#include <QDir>
#include <QFile>

namespace platform::testing {

namespace {

// Bounds starting and finishing separately, so that a hung helper fails its test instead of
// stalling the run.
constexpr int kHelperTimeoutMilliseconds = 60'000;

} // namespace

void PreferencesTest::SetUp()
{
    ASSERT_TRUE(m_home.isValid());
    m_savedHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(m_home.path()));
}

void PreferencesTest::TearDown()
{
    qputenv("HOME", m_savedHome);
}

QString PreferencesTest::folder() const
{
    return home() + QStringLiteral("/Library/Preferences");
}

QString PreferencesTest::domainFile(const QString &domain) const
{
    return folder() + u'/' + domain + QStringLiteral(".plist");
}

QStringList PreferencesTest::folderEntries() const
{
    // Sorted by name, so that lists taken before and after an action can be compared directly.
    return QDir(folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QProcessEnvironment PreferencesTest::helperEnvironment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home());
    return environment;
}

HelperRun PreferencesTest::runHelper(const QStringList &arguments, const QString &program) const
{
    QProcess process;
    process.setProcessEnvironment(helperEnvironment());
    process.start(program, arguments);
    HelperRun run;
    // This is also false when the program could not be started, so that case is reported in the
    // same way, with exitCode still -1.
    if (!process.waitForFinished(kHelperTimeoutMilliseconds)) {
        process.kill();
        // Waits for the killed child to be gone before process is destroyed.
        process.waitForFinished();
        run.error = QStringLiteral("the helper did not finish");
        return run;
    }
    // A helper ended by a signal keeps exitCode at -1, which no expected exit status matches.
    if (process.exitStatus() == QProcess::NormalExit)
        run.exitCode = process.exitCode();
    run.output = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.error = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

void PreferencesTest::startHelper(QProcess &process, const QStringList &arguments) const
{
    process.setProcessEnvironment(helperEnvironment());
    process.start(QStringLiteral(PREFERENCES_TEST_HELPER), arguments);
    // A failed assertion returns from this function only; the calling test goes on and has to
    // notice by itself.
    ASSERT_TRUE(process.waitForStarted(kHelperTimeoutMilliseconds)) << qPrintable(process.errorString());
}

QByteArray PreferencesTest::fileBytes(const QString &domain) const
{
    QFile file(domainFile(domain));
    // A file that cannot be opened and an empty file both give empty bytes.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void PreferencesTest::writeFile(const QString &domain, const QByteArray &bytes) const
{
    ASSERT_TRUE(QDir().mkpath(folder()));
    QFile file(domainFile(domain));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

void PreferencesTest::writeDomain(const QString &domain, const PlistValue &dictionary, PlistFormat format) const
{
    const PlistWriteResult written = writePropertyList(dictionary, format);
    ASSERT_TRUE(written) << qPrintable(written.error);
    writeFile(domain, written.bytes);
}

std::shared_ptr<const PlistDictionary> PreferencesTest::readDomain(const QString &domain) const
{
    const PlistReadResult read = readPropertyListFile(domainFile(domain));
    if (!read)
        return nullptr;
    // The cast to const selects the read-only form of asDictionary, matching the pointer type
    // returned here.
    return std::const_pointer_cast<const PlistValue>(read.value)->asDictionary();
}

PlistRef copyValue(const QString &key, const QString &domain)
{
    return CFPreferencesCopyValue(key, domain, kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
}

void setValue(const QString &key, const PlistRef &value, const QString &domain)
{
    CFPreferencesSetValue(key, value, domain, kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
}

bool synchronize(const QString &domain)
{
    return CFPreferencesSynchronize(domain, kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
}

std::shared_ptr<PlistDictionary> stringDictionary(std::initializer_list<std::pair<const char *, const char *>> entries)
{
    auto dictionary = PlistDictionary::create();
    for (const auto &[key, value] : entries)
        dictionary->set(QString::fromUtf8(key), text(value));
    return dictionary;
}

PlistRef text(const char *text)
{
    return PlistValue::fromString(QString::fromUtf8(text));
}

QString textOf(const PlistRef &value)
{
    if (!value)
        return QStringLiteral("<none>");
    return value->asString().value_or(QStringLiteral("<not a string>"));
}

} // namespace platform::testing

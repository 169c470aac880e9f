/*
 * Builds the fixtures manager tests run on: bundles with an Info.plist, property lists for login
 * and toolbar items, and preference files that hold such lists. A test usually composes entries,
 * joins them with arrayOf, writes them with storeList, and later reads the result back with
 * storedList or storedPaths. The helpers share no object but the HOME variable: ScratchHomeTest
 * points it into a temporary folder, and domainFile derives each preference path from it, so the
 * fixture's SetUp must come before any store is touched.
 */
#include "ManagerTestSupport.h"

#include "platform/foundation/PropertyList.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace manager::testing {

// A failed ASSERT here returns from this helper alone; the caller carries on with the test already
// marked as failed.
void makeBundle(const QString &path, const QString &identifier, const QString &shortVersion, const QString &version)
{
    ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/Contents")));
    auto info = platform::PlistDictionary::create();
    info->set(QStringLiteral("CFBundleIdentifier"), platform::PlistValue::fromString(identifier));
    if (!shortVersion.isEmpty())
        info->set(QStringLiteral("CFBundleShortVersionString"), platform::PlistValue::fromString(shortVersion));
    if (!version.isEmpty())
        info->set(QStringLiteral("CFBundleVersion"), platform::PlistValue::fromString(version));
    ASSERT_TRUE(platform::writePropertyListFile(*info, platform::PlistFormat::Xml,
                                                path + QStringLiteral("/Contents/Info.plist")));
}

void makeFrestle(const QString &path, const QString &shortVersion, const QString &version)
{
    makeBundle(path, QStringLiteral("com.quillfen.frestle"), shortVersion, version);
}

void makeRunnableFrestle(const QString &path, const QString &standIn, const QString &shortVersion, const QString &version)
{
    makeFrestle(path, shortVersion, version);
    const QString info = path + QStringLiteral("/Contents/Info.plist");
    // Read as mutable because the executable's name is added to the dictionary in place before it
    // is written back.
    auto read = platform::readPropertyListFile(info, {platform::PlistMutability::Mutable, {}});
    ASSERT_TRUE(read);
    // One name serves both the plist key and the copied file: a standIn of /tmp/Helper gives
    // CFBundleExecutable "Helper" and Contents/MacOS/Helper. If the two differed, the bundle would
    // name a program it doesn't contain.
    const QString executable = QFileInfo(standIn).fileName();
    read.value->asDictionary()->set(QStringLiteral("CFBundleExecutable"), platform::PlistValue::fromString(executable));
    ASSERT_TRUE(platform::writePropertyListFile(*read.value, platform::PlistFormat::Xml, info));
    ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/Contents/MacOS")));
    // QFile::copy doesn't overwrite, so a second call with the same path and standIn fails here.
    ASSERT_TRUE(QFile::copy(standIn, path + QStringLiteral("/Contents/MacOS/") + executable));
}

platform::PlistRef loginItem(const QString &path)
{
    auto entry = platform::PlistDictionary::create();
    entry->set(QStringLiteral("Path"), platform::PlistValue::fromString(path));
    entry->set(QStringLiteral("Hide"), platform::PlistValue::fromBool(false));
    return entry;
}

platform::PlistRef toolbarItem(qint64 type, const QString &location)
{
    auto fileData = platform::PlistDictionary::create();
    fileData->set(QStringLiteral("_CFURLString"), platform::PlistValue::fromString(location));
    fileData->set(QStringLiteral("_CFURLStringType"), platform::PlistValue::fromInteger(type));
    auto entry = platform::PlistDictionary::create();
    entry->set(QStringLiteral("file-data"), fileData);
    return entry;
}

platform::PlistRef arrayOf(std::vector<platform::PlistRef> items)
{
    return platform::PlistArray::create(platform::PlistMutability::Mutable, std::move(items));
}

// The home folder is looked up on each call, so the result follows a changed HOME; don't cache it
// across fixtures.
QString domainFile(const QString &domain)
{
    return QDir::homePath() + QStringLiteral("/Library/Preferences/") + domain + QStringLiteral(".plist");
}

// A missing file and an empty one give the same result.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

platform::SystemNotice beep()
{
    return {platform::SystemNotice::Kind::Beep, {}};
}

platform::SystemNotice line(const QString &text)
{
    return {platform::SystemNotice::Kind::LogLine, text};
}

// The root dictionary is new each time, so the whole domain file is replaced: storing key A and
// then key B in one domain leaves only B.
void storeList(const QString &domain, const QString &key, const platform::PlistRef &list)
{
    ASSERT_TRUE(QDir().mkpath(QDir::homePath() + QStringLiteral("/Library/Preferences")));
    auto root = platform::PlistDictionary::create();
    root->set(key, list);
    ASSERT_TRUE(platform::writePropertyListFile(*root, platform::PlistFormat::Binary, domainFile(domain)));
}

platform::PlistRef storedList(const QString &domain, const QString &key)
{
    const auto read = platform::readPropertyListFile(domainFile(domain));
    const auto root = read.value ? read.value->asDictionary() : nullptr;
    return root ? root->value(key) : nullptr;
}

// A missing list gives the same empty result as a stored empty one. Entries keep their order and
// count, as one without a usable path still adds a placeholder: records "/A" and one lacking Path
// give "/A", "<no path>".
QStringList storedPaths(const QString &domain, const QString &key)
{
    QStringList paths;
    const platform::PlistRef list = storedList(domain, key);
    const auto array = list ? list->asArray() : nullptr;
    for (const platform::PlistRef &entry : array ? array->items() : std::vector<platform::PlistRef>()) {
        const auto record = entry->asDictionary();
        const auto path = record ? record->stringForKey(QStringLiteral("Path")) : std::nullopt;
        paths.append(path.value_or(QStringLiteral("<no path>")));
    }
    return paths;
}

std::optional<QString> iconOf(const QString &bundle, platform::PlistFormat *format)
{
    const auto read = platform::readPropertyListFile(bundle + QStringLiteral("/Contents/Info.plist"));
    // Set even when the read failed, so the format means something only after a successful read.
    if (format)
        *format = read.format;
    const auto info = read ? read.value->asDictionary() : nullptr;
    return info ? info->stringForKey(QStringLiteral("CFBundleIconFile")) : std::nullopt;
}

void ScratchHomeTest::SetUp()
{
    ASSERT_TRUE(m_home.isValid());
    ASSERT_TRUE(QDir().mkpath(disk()));
    // Must be saved before the next line overwrites it, since TearDown restores from this copy.
    m_savedHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home()));
    qputenv("PLATFORM_METADATA_SCOPE", QFile::encodeName(disk()));
}

void ScratchHomeTest::TearDown()
{
    qputenv("HOME", m_savedHome);
    qunsetenv("PLATFORM_METADATA_SCOPE");
}

} // namespace manager::testing

namespace manager::testing {

bool waitUntil(const std::function<bool()> &condition, std::chrono::milliseconds timeout)
{
    // Static because QCoreApplication keeps referring to argc and argv for as long as it lives,
    // which is beyond this call.
    static int argc = 1;
    static char name[] = "manager_tests";
    static char *argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
    QDeadlineTimer deadline(timeout);
    // The condition is tested before the deadline, so one that already holds succeeds even with a
    // zero timeout.
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        // The 50 ms limit brings control back to the condition and the deadline even while events
        // keep arriving.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

} // namespace manager::testing

/*
 * Builds bundle folders in a temporary directory and checks which paths and Info.plist values
 * NSBundle reports for them, and which inputs give no bundle at all. The tests write an
 * Info.plist, often one serialised from a property list, then open the folder by its path or by
 * the path of an executable in it. The Info.plist must be in place before the bundle is opened.
 * Resource files may come later, because the icon is looked up when it is asked for.
 */
#include "platform/foundation/Bundle.h"

#include "platform/foundation/PropertyList.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace platform;

namespace {

class BundleTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    // The bytes are written as they are, without parsing, so a test can also pass broken or empty
    // content. No executable is put into Contents/MacOS, and the path is returned without a
    // trailing slash.
    QString makeBundle(const QString &name, const QByteArray &infoPlist)
    {
        const QString path = m_dir.filePath(name);
        EXPECT_TRUE(QDir().mkpath(path + QStringLiteral("/Contents/MacOS")));
        EXPECT_TRUE(QDir().mkpath(path + QStringLiteral("/Contents/Resources")));
        QFile file(path + QStringLiteral("/Contents/Info.plist"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(infoPlist);
        return path;
    }

    // Takes any property-list value and not just a dictionary, so a test can write an Info.plist
    // whose root is an array.
    static QByteArray info(const PlistValue &dictionary, PlistFormat format = PlistFormat::Xml)
    {
        return writePropertyList(dictionary, format).bytes;
    }

    // ReadsTheUsualKeys expects exactly these seven entries, so a key added here changes its
    // count. The icon name has no extension on purpose: the icon tests depend on the search that
    // this starts.
    static std::shared_ptr<PlistDictionary> frestleInfo()
    {
        auto d = PlistDictionary::create();
        d->set(QStringLiteral("CFBundleIdentifier"), PlistValue::fromString(QStringLiteral("org.frestle.Frestle")));
        d->set(QStringLiteral("CFBundleName"), PlistValue::fromString(QStringLiteral("Frestle")));
        d->set(QStringLiteral("CFBundleExecutable"), PlistValue::fromString(QStringLiteral("Frestle")));
        d->set(QStringLiteral("CFBundleVersion"), PlistValue::fromString(QStringLiteral("12")));
        d->set(QStringLiteral("CFBundleShortVersionString"), PlistValue::fromString(QStringLiteral("1.2")));
        d->set(QStringLiteral("CFBundleIconFile"), PlistValue::fromString(QStringLiteral("Frestle")));
        d->set(QStringLiteral("LSUIElement"), PlistValue::fromBool(true));
        return d;
    }

    QTemporaryDir m_dir;
};

TEST_F(BundleTest, ReadsTheUsualKeys)
{
    const QString path = makeBundle(QStringLiteral("Frestle.app"), info(*frestleInfo()));
    // Opening for writing is enough to create the file. It stays empty, so the icon must be found
    // by its name and not by its content.
    QFile(path + QStringLiteral("/Contents/Resources/Frestle.icns")).open(QIODevice::WriteOnly);

    // The trailing slash must not survive: bundlePath and every path built on it are compared with
    // the form without one.
    const auto bundle = NSBundle::bundleWithPath(path + QStringLiteral("/"));
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->bundlePath(), path);
    EXPECT_EQ(bundle->bundleIdentifier(), QStringLiteral("org.frestle.Frestle"));
    EXPECT_EQ(bundle->bundleName(), QStringLiteral("Frestle"));
    EXPECT_EQ(bundle->executableName(), QStringLiteral("Frestle"));
    EXPECT_EQ(bundle->bundleVersion(), QStringLiteral("12"));
    EXPECT_EQ(bundle->shortVersionString(), QStringLiteral("1.2"));
    EXPECT_EQ(bundle->iconFile(), QStringLiteral("Frestle"));
    // This file was never created, so the path is put together from the name alone.
    // pathForResource differs: it gives an empty string for a file that does not exist.
    EXPECT_EQ(bundle->executablePath(), path + QStringLiteral("/Contents/MacOS/Frestle"));
    EXPECT_EQ(bundle->resourcePath(), path + QStringLiteral("/Contents/Resources"));
    EXPECT_EQ(bundle->infoPlistPath(), path + QStringLiteral("/Contents/Info.plist"));
    EXPECT_EQ(bundle->iconPath(), path + QStringLiteral("/Contents/Resources/Frestle.icns"));
    EXPECT_EQ(bundle->pathForResource(QStringLiteral("Frestle"), QStringLiteral("icns")), bundle->iconPath());
    EXPECT_EQ(bundle->pathForResource(QStringLiteral("Missing"), QStringLiteral("png")), QString());
    // From Contents/Resources this name would lead to Contents/Info.plist, which does exist. The
    // empty result therefore means that leaving the resources folder is refused, not that nothing
    // was found.
    EXPECT_EQ(bundle->pathForResource(QStringLiteral("../Info"), QStringLiteral("plist")), QString());
    EXPECT_EQ(bundle->objectForInfoDictionaryKey(QStringLiteral("LSUIElement"))->asBool(), true);
    EXPECT_EQ(bundle->objectForInfoDictionaryKey(QStringLiteral("Nothing")), nullptr);
    EXPECT_EQ(bundle->infoDictionary()->count(), 7);
}

TEST_F(BundleTest, AnIconNameWithoutExtensionIsAFamilyThenAPng)
{
    const QString path = makeBundle(QStringLiteral("Icons.app"), info(*frestleInfo()));
    const QString resources = path + QStringLiteral("/Contents/Resources/");
    const auto bundle = NSBundle::bundleWithPath(path);
    ASSERT_TRUE(bundle);
    // One bundle object is asked three times while files appear: with no file the path is empty,
    // with only the PNG it is the PNG, and with both the icns wins. A path remembered from the
    // first call would fail the later checks.
    EXPECT_TRUE(bundle->iconPath().isEmpty());
    QFile(resources + QStringLiteral("Frestle.png")).open(QIODevice::WriteOnly);
    EXPECT_EQ(bundle->iconPath(), resources + QStringLiteral("Frestle.png"));
    QFile(resources + QStringLiteral("Frestle.icns")).open(QIODevice::WriteOnly);
    EXPECT_EQ(bundle->iconPath(), resources + QStringLiteral("Frestle.icns"));
}

TEST_F(BundleTest, ReadsABinaryInfoPlist)
{
    const QByteArray bytes = info(*frestleInfo(), PlistFormat::Binary);
    // Makes sure the input really is in the binary format, since an XML file would pass the checks
    // below as well.
    ASSERT_TRUE(bytes.startsWith("bplist00"));
    const auto bundle = NSBundle::bundleWithPath(makeBundle(QStringLiteral("Binary.app"), bytes));
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->bundleIdentifier(), QStringLiteral("org.frestle.Frestle"));
}

TEST_F(BundleTest, KeysOfTheWrongTypeReadAsAbsent)
{
    auto d = PlistDictionary::create();
    d->set(QStringLiteral("CFBundleIdentifier"), PlistValue::fromInteger(3));
    // This value has the right type but is no file name: from Contents/MacOS, three steps up lead
    // to the folder that holds the bundle. The other two keys have the wrong type, and the icon
    // key is absent.
    d->set(QStringLiteral("CFBundleExecutable"), PlistValue::fromString(QStringLiteral("../../../bin/sh")));
    d->set(QStringLiteral("CFBundleName"), PlistArray::create());
    const auto bundle = NSBundle::bundleWithPath(makeBundle(QStringLiteral("Odd.app"), info(*d)));
    ASSERT_TRUE(bundle);
    EXPECT_TRUE(bundle->bundleIdentifier().isNull());
    EXPECT_TRUE(bundle->bundleName().isNull());
    EXPECT_EQ(bundle->executablePath(), QString()); // not a plain file name
    EXPECT_TRUE(bundle->iconPath().isNull());
}

TEST_F(BundleTest, NoReadableInfoDictionaryMeansNoBundle)
{
    EXPECT_EQ(NSBundle::bundleWithPath(QString()), nullptr);
    EXPECT_EQ(NSBundle::bundleWithPath(m_dir.filePath(QStringLiteral("Missing.app"))), nullptr);
    QDir().mkpath(m_dir.filePath(QStringLiteral("Bare.app/Contents")));
    EXPECT_EQ(NSBundle::bundleWithPath(m_dir.filePath(QStringLiteral("Bare.app"))), nullptr);

    // This file is well-formed and fails only because its root is not a dictionary.
    auto array = PlistArray::create();
    array->append(PlistValue::fromString(QStringLiteral("x")));
    EXPECT_EQ(NSBundle::bundleWithPath(makeBundle(QStringLiteral("Array.app"), info(*array))), nullptr);
    EXPECT_EQ(NSBundle::bundleWithPath(makeBundle(QStringLiteral("Garbage.app"), "<plist><dict><key>")), nullptr);
    EXPECT_EQ(NSBundle::bundleWithPath(makeBundle(QStringLiteral("Empty.app"), "")), nullptr);

    const QString folder = makeBundle(QStringLiteral("Folder.app"), "");
    // The file makeBundle wrote has to be removed first, because mkpath cannot create a folder
    // where a file has the same name.
    QFile::remove(folder + QStringLiteral("/Contents/Info.plist"));
    QDir().mkpath(folder + QStringLiteral("/Contents/Info.plist"));
    EXPECT_EQ(NSBundle::bundleWithPath(folder), nullptr);
}

TEST_F(BundleTest, HugeDeepOrFifoInfoPlistsAreRefusedFast)
{
    // One timer covers all three cases, including the writing of their files, so the limit at the
    // end is for their sum.
    QElapsedTimer timer;
    timer.start();

    QByteArray huge = "<?xml version=\"1.0\"?><plist><dict><key>k</key><string>";
    // The document is complete and well-formed, so its 8 MiB are the only reason to refuse it.
    huge += QByteArray(8 * 1024 * 1024, 'x');
    huge += "</string></dict></plist>";
    EXPECT_EQ(NSBundle::bundleWithPath(makeBundle(QStringLiteral("Huge.app"), huge)), nullptr);

    // Each tag has 7 bytes, so this comes to 700,025 bytes, which is small beside the case above.
    // What counts here is the nesting: a parser that recursed for each array without a limit could
    // run out of stack.
    QByteArray deep = "<plist><dict><key>k</key>";
    for (int i = 0; i < 100'000; ++i)
        deep += "<array>";
    EXPECT_EQ(NSBundle::bundleWithPath(makeBundle(QStringLiteral("Deep.app"), deep)), nullptr);

    const QString fifoBundle = makeBundle(QStringLiteral("Fifo.app"), "");
    const QString infoPath = fifoBundle + QStringLiteral("/Contents/Info.plist");
    QFile::remove(infoPath);
    // Nobody opens this FIFO for writing, so a blocking open would never return and the time check
    // below would not be reached.
    ASSERT_EQ(mkfifo(QFile::encodeName(infoPath).constData(), 0600), 0);
    EXPECT_EQ(NSBundle::bundleWithPath(fifoBundle), nullptr);

    EXPECT_LT(timer.elapsed(), 5000);
}

TEST_F(BundleTest, FindsTheBundleOfAnExecutable)
{
    const QString path = makeBundle(QStringLiteral("Frestle.app"), info(*frestleInfo()));
    // The executable itself does not exist, so the bundle is found from the shape of the path and
    // the Info.plist. The same name directly under Contents, without MacOS, is not enough.
    const auto bundle = NSBundle::bundleForExecutablePath(path + QStringLiteral("/Contents/MacOS/Frestle"));
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->bundlePath(), path);
    EXPECT_EQ(NSBundle::bundleForExecutablePath(path + QStringLiteral("/Contents/Frestle")), nullptr);
    EXPECT_EQ(NSBundle::bundleForExecutablePath(QStringLiteral("/usr/bin/true")), nullptr);
    EXPECT_EQ(NSBundle::mainBundle(), nullptr); // the test runner is in no bundle
}

} // namespace

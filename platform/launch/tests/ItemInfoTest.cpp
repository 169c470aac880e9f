/*
 * Checks the item information calls against real files, folders and links made in a scratch
 * folder, and against mounted volumes. Flags are compared as whole sets in a table of cases, with
 * one helper that reads an item's flags and one that writes Finder flags beforehand. Display
 * names, the extension request and the error codes for unusable URLs are checked directly.
 */
#include "platform/launch/ItemInfo.h"

#include "platform/files/CatalogInfo.h"
#include "platform/files/FileManagerErrors.h"
#include "platform/files/tests/ScratchFolder.h"
#include "platform/files/tests/ScratchMount.h"

#include "platform/files/tests/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// Uses EXPECT because gtest's ASSERT macros return without a value and so compile only in void
// functions. After a failure the test goes on with whatever flags the record holds.
LSItemInfoFlags flagsOf(const QString &path)
{
    LSItemInfoRecord info;
    EXPECT_EQ(LSCopyItemInfoForURL(QUrl::fromLocalFile(path), kLSRequestBasicFlagsOnly, info), noErr) << path.toStdString();
    return info.flags;
}

// Only the Finder information is named in the call's mask. A failed ASSERT leaves this helper but
// not the calling test, which then fails again at its flag comparison.
void setFinderFlags(const QString &path, quint16 flags)
{
    FSCatalogInfo info;
    platform::setFinderFlags(info, flags);
    ASSERT_EQ(platform::writeCatalogInfo(QFile::encodeName(path), kFSCatInfoFinderInfo, info), noErr);
}

TEST(ItemInfo, FlagsSayWhatAnItemIs)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.isValid());
    scratch.makeFile("Frestle.app/Contents/Info.plist");
    scratch.makeFolder("Upper.APP");
    scratch.makeFolder("Plug.bundle");
    scratch.makeFolder("Kit.framework");
    scratch.makeFolder("plain.folder");
    scratch.makeFolder("bundle bit");
    // The name has no extension, so this bit is the only thing that can make the folder a package.
    setFinderFlags(scratch.path("bundle bit"), kHasBundle);
    scratch.makeFile("document.txt");
    scratch.makeFile(".profile");
    scratch.makeFile("listed");
    // Hides its neighbour "listed" by name, one name per line. The entry "other" has no file, so
    // the list may name absent items.
    scratch.makeFile(".hidden", "other\nlisted\n");
    scratch.makeFile("finder invisible");
    setFinderFlags(scratch.path("finder invisible"), kIsInvisible);
    scratch.makeFile("alias file");
    setFinderFlags(scratch.path("alias file"), kIsAlias);
    scratch.makeLink("link", "Frestle.app");

    constexpr LSItemInfoFlags folder = kLSItemInfoIsContainer;
    constexpr LSItemInfoFlags package = kLSItemInfoIsContainer | kLSItemInfoIsPackage;
    constexpr LSItemInfoFlags application = package | kLSItemInfoIsApplication | kLSItemInfoIsNativeApp;
    const struct {
        const char *relative;
        LSItemInfoFlags flags;
    } cases[] = {
        {"Frestle.app", application},
        {"Upper.APP", application},
        {"Plug.bundle", package},
        {"Kit.framework", folder}, // a framework's folder is browsed, not a package
        {"plain.folder", folder},
        {"bundle bit", package},
        {"document.txt", kLSItemInfoIsPlainFile},
        {".profile", kLSItemInfoIsPlainFile | kLSItemInfoIsInvisible},
        {"listed", kLSItemInfoIsPlainFile | kLSItemInfoIsInvisible},
        {"finder invisible", kLSItemInfoIsPlainFile | kLSItemInfoIsInvisible},
        {"alias file", kLSItemInfoIsPlainFile | kLSItemInfoIsAliasFile},
        {"link", kLSItemInfoIsPlainFile | kLSItemInfoIsSymlink}, // the link itself, not the application
    };
    // Whole values are compared, so a surplus flag fails a case just as a missing one does.
    for (const auto &c : cases)
        EXPECT_EQ(flagsOf(scratch.path(QString::fromUtf8(c.relative))), c.flags) << c.relative;

    LSItemInfoRecord info;
    EXPECT_EQ(LSCopyItemInfoForURL(QUrl::fromLocalFile(scratch.path("missing")), kLSRequestBasicFlagsOnly, info), fnfErr);
    // A URL that is no local file is a parameter error, distinct from a local path where nothing
    // exists.
    EXPECT_EQ(LSCopyItemInfoForURL(QUrl(QStringLiteral("https://example.org/x")), kLSRequestBasicFlagsOnly, info), paramErr);
    ASSERT_EQ(LSCopyItemInfoForURL(QUrl::fromLocalFile(scratch.path("document.txt")), kLSRequestExtension, info), noErr);
    EXPECT_EQ(info.extension, QStringLiteral("txt"));
}

TEST(ItemInfo, AMountsRootIsAVolume)
{
    // The mask keeps two bits and expects one, so the root must be a volume and must not be
    // invisible; its other flags are left open.
    EXPECT_EQ(flagsOf(QStringLiteral("/")) & (kLSItemInfoIsVolume | kLSItemInfoIsInvisible), kLSItemInfoIsVolume);
    ScratchMount tmpfs(ScratchMount::Kind::Tmpfs);
    // Mounting may not be possible where the tests run. The check of "/" above needs no mount and
    // has already run by then.
    if (!tmpfs.isMounted())
        GTEST_SKIP() << tmpfs.skipReason().toStdString();
    EXPECT_TRUE(flagsOf(tmpfs.path()) & kLSItemInfoIsVolume);
}

TEST(ItemInfo, TheDisplayNameIsTheItemsName)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.isValid());
    // The accented letter and the colon must come back unchanged, with the extension still shown.
    const QString file = scratch.makeFile("caf\u00E9: the menu.txt");
    QString name;
    ASSERT_EQ(LSCopyDisplayNameForURL(QUrl::fromLocalFile(file), name), noErr);
    EXPECT_EQ(name, QStringLiteral("caf\u00E9: the menu.txt"));
    ASSERT_EQ(LSCopyDisplayNameForURL(QUrl::fromLocalFile(QStringLiteral("/")), name), noErr);
    EXPECT_EQ(name, QStringLiteral("/"));
    EXPECT_EQ(LSCopyDisplayNameForURL(QUrl::fromLocalFile(scratch.path("missing")), name), fnfErr);
}

} // namespace

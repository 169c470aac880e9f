/*
 * Checks how aliases find their items again after the file system has changed. Each test makes
 * items in a scratch folder, takes an alias through a file reference, then moves, replaces or
 * removes the item and resolves the alias. The outcome is compared as one value of error, path and
 * change flag. Resolving may rewrite the alias in place, so the tests copy its bytes beforehand
 * and the order of the calls matters: a second resolution sees what the first one left.
 */
#include "platform/files/Aliases.h"

#include "platform/files/FileManagerErrors.h"
#include "platform/files/tests/ScratchFolder.h"

#include "platform/files/tests/QtPrinters.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Copies the bytes out, so a snapshot stays as it was when the alias is rewritten later or its
// handle goes away.
QByteArray bytesOf(const Handle &handle)
{
    return QByteArray(handle.data(), GetHandleSize(handle));
}

// Builds a handle from arbitrary bytes, which lets a test pass FSResolveAlias something that
// FSNewAlias would not make. An empty array gives a handle of size 0.
Handle handleWith(const QByteArray &bytes)
{
    Handle handle = NewHandle(bytes.size());
    std::memcpy(handle.data(), bytes.constData(), bytes.size());
    return handle;
}

// What one resolution gave. The path stays empty on an error, so an expected failure is written
// {fnfErr, {}, false}.
struct Resolution {
    OSErr result = noErr;
    QString path;
    bool wasChanged = false;

    friend bool operator==(const Resolution &, const Resolution &) = default;
};

// GoogleTest prints both values through this operator when a comparison fails.
std::ostream &operator<<(std::ostream &out, const Resolution &resolution)
{
    return out << "{" << resolution.result << ", \"" << resolution.path.toStdString() << "\", "
               << (resolution.wasChanged ? "changed" : "unchanged") << "}";
}

// Resolves the alias and turns the reference it yields back into a path. The target is filled with
// 0xAB and the flag set to true beforehand, so a call that leaves either out-parameter unwritten
// is noticed: on an error the target must have been reset to an empty reference. The alias is
// passed by reference because it may be rewritten.
Resolution resolve(AliasHandle &alias)
{
    FSRef target;
    std::memset(target.hidden, 0xAB, sizeof target.hidden);
    Resolution resolution;
    resolution.wasChanged = true;
    resolution.result = FSResolveAlias(alias, target, resolution.wasChanged);
    if (resolution.result == noErr) {
        EXPECT_EQ(FSRefMakePath(target, resolution.path), noErr);
    } else {
        EXPECT_EQ(target, FSRef {});
    }
    return resolution;
}

class AliasesTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running without a scratch folder.
    void SetUp() override { ASSERT_TRUE(m_scratch.isValid()); }

    // Makes an alias by way of a reference. The checks are EXPECT because ASSERT cannot be used in
    // a function that returns a value; after a failure the caller gets whatever handle there is.
    AliasHandle aliasOf(const QString &path, OptionBits options = kFSPathMakeRefDefaultOptions)
    {
        FSRef ref;
        EXPECT_EQ(FSPathMakeRefWithOptions(path, options, ref), noErr) << path.toStdString();
        AliasHandle alias;
        EXPECT_EQ(FSNewAlias(ref, alias), noErr) << path.toStdString();
        return alias;
    }

    ScratchFolder m_scratch;
};

TEST_F(AliasesTest, AliasResolvesToItsItemWithoutChangeWhileItStays)
{
    const QString file = m_scratch.makeFile("docs/it's a caf\xC3\xA9 report");
    const QString folder = m_scratch.makeFolder("docs/colon:folder");
    const QString link = m_scratch.makeLink("docs/link", "no such target");
    ASSERT_FALSE(file.isEmpty() || folder.isEmpty() || link.isEmpty());

    // The link's target does not exist, so the reference must name the link itself, and the alias
    // must resolve to the link and not to what it points at. An item that has not moved must leave
    // the alias's bytes alone as well as the flag.
    for (const QString &path : {file, folder, link}) {
        AliasHandle alias = aliasOf(path, kFSPathMakeRefDoNotFollowLeafSymlink);
        const QByteArray made = bytesOf(alias);
        EXPECT_EQ(resolve(alias), (Resolution {noErr, path, false}));
        EXPECT_EQ(bytesOf(alias), made);
    }
}

TEST_F(AliasesTest, AliasMadeFromParentFolderAndFileManagerName)
{
    const QString folder = m_scratch.makeFolder("docs");
    const QString file = m_scratch.makeFile("docs/a:b");
    ASSERT_FALSE(folder.isEmpty() || file.isEmpty());
    FSRef parent;
    ASSERT_EQ(FSPathMakeRef(folder, parent), noErr);

    AliasHandle alias;
    // The File Manager writes "/" in a name where the path has ":", so "a/b" names the file made
    // as "a:b". The length is passed separately and counts UTF-16 units.
    const std::u16string name = u"a/b";
    ASSERT_EQ(FSNewAliasUnicode(parent, qsizetype(name.size()), name.data(), alias), noErr);
    EXPECT_EQ(resolve(alias), (Resolution {noErr, file, false}));

    AliasHandle none;
    const std::u16string missing = u"missing";
    EXPECT_EQ(FSNewAliasUnicode(parent, qsizetype(missing.size()), missing.data(), none), fnfErr);
    EXPECT_FALSE(none);
}

TEST_F(AliasesTest, AliasFollowsItsItemWhenRenamedOrMovedAndIsRewritten)
{
    // A trailing "/" on the item makes it a folder. In the third case the item's parent is moved
    // and the item itself is not touched, yet its path changes from docs/report to
    // documents/report.
    const struct {
        const char *item;
        const char *moveFrom;
        const char *moveTo;
        const char *itemAfter;
    } cases[] = {
        {"docs/report", "docs/report", "docs/report final", "docs/report final"},
        {"docs/report", "docs/report", "archive/2024/report", "archive/2024/report"},
        {"docs/report", "docs", "documents", "documents/report"},
        {"docs/folder/", "docs/folder", "elsewhere/deeper/folder", "elsewhere/deeper/folder"},
    };
    int index = 0;
    for (const auto &c : cases) {
        // A folder for each case keeps items left by one from standing at the paths of the next.
        const QString base = QStringLiteral("case %1/").arg(index++);
        const QString item = base + QString::fromUtf8(c.item);
        const QString made = item.endsWith(u'/') ? m_scratch.makeFolder(item.chopped(1)) : m_scratch.makeFile(item);
        ASSERT_FALSE(made.isEmpty()) << c.item;
        AliasHandle alias = aliasOf(made);
        const QByteArray before = bytesOf(alias);
        ASSERT_TRUE(m_scratch.move(base + QString::fromUtf8(c.moveFrom), base + QString::fromUtf8(c.moveTo)));

        const QString after = m_scratch.path(base + QString::fromUtf8(c.itemAfter));
        EXPECT_EQ(resolve(alias), (Resolution {noErr, after, true})) << c.moveTo;
        EXPECT_NE(bytesOf(alias), before);
        // The rewritten alias names the new place: it resolves there unchanged.
        EXPECT_EQ(resolve(alias), (Resolution {noErr, after, false})) << c.moveTo;
    }
}

TEST_F(AliasesTest, AliasOfAGoneItemDoesNotResolve)
{
    const QString file = m_scratch.makeFile("docs/report");
    const QString folder = m_scratch.makeFolder("docs/folder");
    ASSERT_FALSE(file.isEmpty() || folder.isEmpty());
    AliasHandle fileAlias = aliasOf(file);
    // Both aliases have to be made before the removals, since no reference can be made to a
    // missing item.
    AliasHandle folderAlias = aliasOf(folder);
    const QByteArray fileBytes = bytesOf(fileAlias);
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(QDir().rmdir(folder));

    EXPECT_EQ(resolve(fileAlias), (Resolution {fnfErr, {}, false}));
    // A failed resolution must not spoil the alias, whose bytes are still the ones it was made
    // with.
    EXPECT_EQ(bytesOf(fileAlias), fileBytes);
    EXPECT_EQ(resolve(folderAlias), (Resolution {fnfErr, {}, false}));
}

TEST_F(AliasesTest, NewcomerAtTheOldPathIsNotMistakenForTheOriginal)
{
    const QString original = m_scratch.makeFile("docs/report", "original");
    ASSERT_FALSE(original.isEmpty());
    AliasHandle alias = aliasOf(original);
    // The original still exists elsewhere when another file of the same type takes its path, so
    // both could be found. The identity wins over the path, and the alias is rewritten for the new
    // place.
    ASSERT_TRUE(m_scratch.move("docs/report", "archive/report"));
    ASSERT_FALSE(m_scratch.makeFile("docs/report", "newcomer").isEmpty());

    EXPECT_EQ(resolve(alias), (Resolution {noErr, m_scratch.path("archive/report"), true}));
}

TEST_F(AliasesTest, ItemOfTheSameTypeAtTheOldPathStandsInForAGoneOriginal)
{
    // A document saved by replacing it, or an application installed over its
    // old copy, keeps its aliases.
    const QString document = m_scratch.makeFile("docs/report", "first version");
    const QString application = m_scratch.makeFolder("Applications/Tool.app");
    ASSERT_FALSE(document.isEmpty() || application.isEmpty());
    AliasHandle documentAlias = aliasOf(document);
    AliasHandle applicationAlias = aliasOf(application);

    // Moving the new file over the old one removes the original, so only the path can still lead
    // to a document.
    ASSERT_FALSE(m_scratch.makeFile("docs/report.new", "second version").isEmpty());
    ASSERT_TRUE(m_scratch.move("docs/report.new", "docs/report"));
    // Only the path is checked the first time; whether that call reports a change is left open.
    // The second call must report none, so the alias has settled on the replacement by then.
    EXPECT_EQ(resolve(documentAlias).path, document);
    EXPECT_EQ(resolve(documentAlias), (Resolution {noErr, document, false}));

    // A file where the folder was is no stand-in.
    ASSERT_TRUE(QDir().rmdir(application));
    ASSERT_FALSE(m_scratch.makeFile("Applications/Tool.app").isEmpty());
    EXPECT_EQ(resolve(applicationAlias), (Resolution {fnfErr, {}, false}));
}

TEST_F(AliasesTest, BytesThatAreNoAliasAreRejected)
{
    const QString file = m_scratch.makeFile("file");
    ASSERT_FALSE(file.isEmpty());
    const QByteArray valid = bytesOf(aliasOf(file));

    AliasHandle none;
    EXPECT_EQ(resolve(none), (Resolution {paramErr, {}, false}));
    // One byte too few and one too many are both refused, so the size of the handle must match the
    // record exactly. The bytes must also come through the refusal untouched.
    for (const QByteArray &bytes : {QByteArray(), QByteArray("not an alias"), valid.chopped(1), valid + '\0'}) {
        AliasHandle alias = handleWith(bytes);
        EXPECT_EQ(resolve(alias), (Resolution {paramErr, {}, false}));
        EXPECT_EQ(bytesOf(alias), bytes);
    }
}

TEST_F(AliasesTest, NoAliasOfWhatNoReferenceNames)
{
    const QString file = m_scratch.makeFile("file");
    ASSERT_FALSE(file.isEmpty());
    // The reference is made while the file exists and outlives it. It gives fnfErr, whereas a
    // reference that never named anything gives paramErr, and neither call may leave a handle
    // behind.
    FSRef gone;
    ASSERT_EQ(FSPathMakeRef(file, gone), noErr);
    ASSERT_TRUE(QFile::remove(file));

    AliasHandle alias;
    EXPECT_EQ(FSNewAlias(FSRef {}, alias), paramErr);
    EXPECT_EQ(FSNewAlias(gone, alias), fnfErr);
    EXPECT_FALSE(alias);
}

} // namespace

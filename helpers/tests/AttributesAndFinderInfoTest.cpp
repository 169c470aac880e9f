/*
 * Exercises the helpers for extended attributes and Finder information on real files in a scratch
 * folder. Attributes are written and read back as raw bytes, as whole dictionaries of bytes and as
 * property lists under an application's key. Flags, labels, custom icons and folder counts are
 * then read through the Finder helpers, and a custom icon is first put in place with the attribute
 * helpers. Much of the checking is about the different kinds of nothing: an empty list, no value,
 * a null reference and a false result.
 */
#include "helpers/TNUtils/ExtendedAttributes.h"
#include "helpers/TNUtils/FinderInformation.h"

#include "platform/files/CatalogInfo.h"
#include "platform/files/ResourceFork.h"
#include "platform/files/tests/ScratchFolder.h"

#include "platform/files/tests/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

using namespace TNUtils;
using platform::PlistDictionary;
using platform::PlistValue;

// Builds a dictionary of texts only, so {"count", "3"} holds the text 3 and not a number.
std::shared_ptr<PlistDictionary> dictionaryOf(std::initializer_list<std::pair<const char *, const char *>> entries)
{
    auto dictionary = PlistDictionary::create();
    for (const auto &[key, value] : entries)
        dictionary->set(QString::fromUtf8(key), PlistValue::fromString(QString::fromUtf8(value)));
    return dictionary;
}

class AttributesAndFinderInfoTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no test works on a folder that was
    // never made.
    void SetUp() override { ASSERT_TRUE(m_scratch.isValid()); }
    ScratchFolder m_scratch;
};

// The list of keys is empty but present, while the dictionaries have no value at all. Removing an
// attribute that is not there reports false.
TEST_F(AttributesAndFinderInfoTest, AFileWithoutAttributesHasNoneToGive)
{
    const QString file = m_scratch.makeFile("bare");
    EXPECT_EQ(tnExtendedAttributesKeys(file), QStringList());
    EXPECT_FALSE(tnExtendedAttributes(file).has_value());
    EXPECT_FALSE(tnExtendedAttributesForKeys(file, {QStringLiteral("a"), QStringLiteral("b")}).has_value());
    EXPECT_EQ(tnExtendedAttributesKeys(m_scratch.path("missing")), QStringList()) << "cannot be asked: empty, not nil";
    EXPECT_FALSE(tnExtendedAttributeDataForKey(file, QStringLiteral("a")).has_value());
    EXPECT_FALSE(tnRemoveExtendedAttributeForKey(file, QStringLiteral("a")));
}

TEST_F(AttributesAndFinderInfoTest, AttributesGoInAndComeOutWhole)
{
    const QString file = m_scratch.makeFile("file");
    const QString link = m_scratch.makeLink("link", "file");
    // The second value is 204800 bytes, while Linux allows 65536 for one attribute, so it must be
    // stored some other way and still come back whole. The third has zero bytes at both ends and
    // needs its length, 1 + 6 + 1 = 8, because a plain C string would end at the first one.
    const AttributeDictionary written = {
        {QStringLiteral("com.example.small"), QByteArray("small")},
        {QStringLiteral("com.apple.ResourceFork"), QByteArray(200 * 1024, '\x5C')}, // beyond any one attribute
        {QStringLiteral("caf\u00E9"), QByteArray("\0binary\0", 8)},
    };
    tnSetExtendedAttributes(link, written); // through the link, onto the file
    EXPECT_EQ(tnExtendedAttributes(file), written);
    EXPECT_TRUE(tnSetExtendedAttributeData(file, QByteArray(), QStringLiteral("zero")));
    EXPECT_TRUE(tnExtendedAttributesKeys(file)->contains(QStringLiteral("zero")));
    EXPECT_FALSE(tnExtendedAttributeDataForKey(file, QStringLiteral("zero")).has_value()) << "zero length reads as nil";
    EXPECT_EQ(tnExtendedAttributes(file), written) << "and is left out of the dictionary";
    // A key the file does not have is left out of the answer and does not make the call fail.
    EXPECT_EQ(tnExtendedAttributesForKeys(file, {QStringLiteral("com.example.small"), QStringLiteral("absent")}),
        (AttributeDictionary {{QStringLiteral("com.example.small"), QByteArray("small")}}));
    // No data is accepted where bytes are expected, and leaves nothing to read under the key.
    EXPECT_TRUE(tnSetExtendedAttributeData(file, std::nullopt, QStringLiteral("com.example.small")));
    EXPECT_FALSE(tnExtendedAttributeDataForKey(file, QStringLiteral("com.example.small")).has_value());
}

TEST_F(AttributesAndFinderInfoTest, EachApplicationKeepsItsOwnDictionary)
{
    const QString file = m_scratch.makeFile("shared");
    const auto frestle = dictionaryOf({{"window", "left"}, {"count", "3"}});
    const auto other = dictionaryOf({{"colour", "blue"}});
    ASSERT_TRUE(tnSetExtendedAttributeDictionary(file, frestle, QStringLiteral("com.quillfen.frestle")));
    ASSERT_TRUE(tnSetExtendedAttributeDictionary(file, other, QStringLiteral("org.example.other")));

    const platform::PlistRef read = tnExtendedAttributeDictionaryForKey(file, QStringLiteral("com.quillfen.frestle"));
    ASSERT_TRUE(read);
    // Compares the contents, not the references.
    EXPECT_EQ(*read, *frestle);
    ASSERT_TRUE(read->asDictionary());
    EXPECT_TRUE(read->asDictionary()->isMutable());
    // The dictionary read back belongs to the caller. This change stays in memory: the later read
    // still equals the one first written, without the new key.
    EXPECT_TRUE(read->asDictionary()->set(QStringLiteral("new"), PlistValue::fromBool(true)));
    EXPECT_EQ(*tnExtendedAttributeDictionaryForKey(file, QStringLiteral("org.example.other")), *other);
    EXPECT_TRUE(tnExtendedAttributeDataForKey(file, QStringLiteral("com.quillfen.frestle"))->startsWith("bplist00"));

    // A dictionary that cannot be written leaves the stored one alone.
    auto unwritable = PlistDictionary::create();
    // Half of a surrogate pair is not valid text by itself, which makes this dictionary impossible
    // to write.
    unwritable->set(QStringLiteral("bad"), PlistValue::fromString(QString(QChar(0xD800))));
    EXPECT_FALSE(tnSetExtendedAttributeDictionary(file, unwritable, QStringLiteral("com.quillfen.frestle")));
    EXPECT_EQ(*tnExtendedAttributeDictionaryForKey(file, QStringLiteral("com.quillfen.frestle")), *frestle);

    // A null dictionary clears this application's entry and counts as success.
    EXPECT_TRUE(tnSetExtendedAttributeDictionary(file, nullptr, QStringLiteral("com.quillfen.frestle")));
    EXPECT_FALSE(tnExtendedAttributeDictionaryForKey(file, QStringLiteral("com.quillfen.frestle")));
    EXPECT_TRUE(tnExtendedAttributeDictionaryForKey(file, QStringLiteral("org.example.other"))) << "the other stays";

    tnSetExtendedAttributeData(file, QByteArray("not a property list"), QStringLiteral("garbage"));
    EXPECT_FALSE(tnExtendedAttributeDictionaryForKey(file, QStringLiteral("garbage")));
    // The test program is in no bundle: there is no application's own key.
    EXPECT_FALSE(tnExtendedAttributeDictionary(file));
}

TEST_F(AttributesAndFinderInfoTest, SettingFinderFlagsChangesTheMaskAndAlwaysClearsInitialised)
{
    const QString file = m_scratch.makeFile("flagged");
    // Bits in the mask come from the new flags, the others stay, and 0x0100 is cleared at the end.
    // With 0x4100 and 0x0400 under mask 0x0400, that gives 0x4500 and then 0x4400. With 0xFFFF
    // under mask 0x0002, 0x000E stays as it is, since that bit was already set.
    const struct {
        quint16 before;
        quint16 flags;
        quint16 mask;
        quint16 after;
    } cases[] = {
        {0x4100, 0x0400, 0x0400, 0x4400}, // custom icon set, the rest kept, initialised cleared
        {0x4000, 0x0400, 0x0400, 0x4400},
        {0x0500, 0x0100, 0x0100, 0x0400}, // initialised cannot be set
        {0x8400, 0x0000, 0x0400, 0x8000},
        {0x000E, 0xFFFF, 0x0002, 0x000E},
        {0x0000, 0x8000, 0x0000, 0x0000}, // bits outside the mask are ignored
    };
    for (const auto &c : cases) {
        // The full mask replaces every flag, so nothing is left over from the case before on the
        // shared file.
        ASSERT_TRUE(tnSetFinderFlagsOfPath(file, c.before, 0xFFFF));
        // Setting the flags themselves also clears the initialised bit; put it in for the case.
        if (c.before & 0x0100) {
            FSRef ref;
            ASSERT_EQ(FSPathMakeRef(file, ref), noErr);
            FSCatalogInfo info;
            // The information is read first and written back whole, so only the two flag bytes
            // change.
            ASSERT_EQ(FSGetCatalogInfo(ref, kFSCatInfoFinderInfo, &info, nullptr, nullptr), noErr);
            // The flags are stored high byte first, at offsets 8 and 9: 0x4100 is written as 0x41
            // and then 0x00.
            info.finderInfo[8] = char(c.before >> 8);
            info.finderInfo[9] = char(c.before & 0xFF);
            ASSERT_EQ(FSSetCatalogInfo(ref, kFSCatInfoFinderInfo, info), noErr);
        }
        quint16 flags = 0;
        ASSERT_TRUE(tnFinderFlagsOfPath(file, &flags));
        // Makes sure the case really starts from its first column; otherwise a wrong start could
        // pass for a wrong result.
        ASSERT_EQ(flags, c.before);
        ASSERT_TRUE(tnSetFinderFlagsOfPath(file, c.flags, c.mask));
        ASSERT_TRUE(tnFinderFlagsOfPath(file, &flags));
        EXPECT_EQ(flags, c.after) << std::hex << c.before << " " << c.flags << "/" << c.mask;
    }
    EXPECT_FALSE(tnFinderFlagsOfPath(m_scratch.path("missing"), nullptr));
    EXPECT_FALSE(tnSetFinderFlagsOfPath(m_scratch.path("missing"), 1, 1));
}

TEST_F(AttributesAndFinderInfoTest, CustomIconsLabelsAndFolders)
{
    const QString plain = m_scratch.makeFile("plain");
    // The results start out deliberately wrong: all flags set, a folder, an icon, label -1. The
    // checks can then pass only if the call writes each of them, the null icon included.
    quint16 flags = 0xFFFF;
    bool isFolder = true;
    IconRef icon = std::make_shared<IconRefData>();
    qint16 label = -1;
    ASSERT_TRUE(tnFinderFlagsOfPathIsFolderCustomIconRef(plain, &flags, &isFolder, &icon, nullptr));
    EXPECT_EQ(flags, 0);
    EXPECT_FALSE(isFolder);
    EXPECT_FALSE(icon) << "no custom icon and no label asked: no icon reference";
    // A null pointer means that result is not wanted. Asking for the label changes the outcome for
    // the icon, which is now a generic one.
    ASSERT_TRUE(tnFinderFlagsOfPathIsFolderCustomIconRef(plain, nullptr, nullptr, &icon, &label));
    ASSERT_TRUE(icon) << "the label comes with the item's icon";
    EXPECT_EQ(icon->genericIcon, kGenericDocumentIcon);
    EXPECT_EQ(label, 0);

    const QString folder = m_scratch.makeFolder("with icon");
    const QByteArray family = platform::encodeIconFamily({{fourCharCode("ic07"), "png"}, {fourCharCode("il32"), "rgb"}});
    const std::optional<QByteArray> fork = platform::encodeResourceFork({{kIconFamilyType, kCustomIconResource, {}, 0, family}});
    ASSERT_TRUE(fork.has_value());
    // A folder keeps its custom icon in the resource fork of a file inside it named Icon and a
    // carriage return. The file's own content is empty.
    ASSERT_TRUE(tnSetExtendedAttributeData(m_scratch.makeFile("with icon/Icon\r", QByteArray()), *fork,
        QStringLiteral("com.apple.ResourceFork")));
    // The label number sits above the lowest bit of the flags, so label 2 is stored as 2 << 1 = 4
    // and comes back below as 2. The folder also needs the custom icon flag besides the icon file.
    ASSERT_TRUE(tnSetFinderFlagsOfPath(folder, kHasCustomIcon | (2 << 1), 0xFFFF));
    std::optional<IconDataDictionary> data;
    ASSERT_TRUE(tnFinderFlagsOfPathIsFolderCustomIconData(folder, &flags, &isFolder, &data, &label));
    EXPECT_TRUE(isFolder);
    EXPECT_EQ(flags, kHasCustomIcon | (2 << 1));
    EXPECT_EQ(label, 2);
    // Each element is listed under its four-character type with its bytes unchanged. They are not
    // decoded on the way, as "png" is no picture.
    EXPECT_EQ(data, (IconDataDictionary {{QStringLiteral("ic07"), "png"}, {QStringLiteral("il32"), "rgb"}}));

    // Starts as an empty dictionary, which is not the same as none, to show that the call resets
    // it.
    data = IconDataDictionary {};
    ASSERT_TRUE(tnFinderFlagsOfPathIsFolderCustomIconData(plain, nullptr, nullptr, &data, nullptr));
    EXPECT_FALSE(data.has_value()) << "nil when the item has no custom icon";
    EXPECT_FALSE(tnFinderFlagsOfPathIsFolderCustomIconRef(m_scratch.path("missing"), &flags, nullptr, nullptr, nullptr));
    EXPECT_FALSE(tnDictionaryWithIconRef(nullptr).has_value());
}

TEST_F(AttributesAndFinderInfoTest, AFoldersValence)
{
    m_scratch.makeFile("folder/one");
    m_scratch.makeFile("folder/.two");
    // Counts the direct entries of the folder, with the hidden one included. The starting 99 shows
    // that the result was written.
    quint32 valence = 99;
    ASSERT_TRUE(tnValenceOfPath(m_scratch.path("folder"), &valence));
    EXPECT_EQ(valence, 2u);
    EXPECT_FALSE(tnValenceOfPath(m_scratch.path("missing"), &valence));
}

} // namespace

/*
 * Checks the mapping between type identifiers and MIME types, and what is built on it:
 * conformance, declarations, the image reader's list and the content type of real items. Most
 * tests walk a table of cases and name the failing one in the message. The image reader's list is
 * compared with what Qt's own reader reports, and content types are read from files made in a
 * scratch folder.
 */
#include "platform/launch/TypeIdentifiers.h"

#include "platform/files/tests/ScratchFolder.h"

#include "platform/files/tests/QtPrinters.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QImageReader>

namespace {

// A concrete identifier must map in both directions: "public.png" to "image/png" and back. An
// abstract one must give no MIME type, so it has no way back to check.
TEST(TypeIdentifiers, TheMacIdentifiersTheSystemUsesAreMimeTypes)
{
    const struct {
        const char *identifier;
        const char *mimeType; // nullptr: abstract
    } cases[] = {
        {"public.png", "image/png"},
        {"public.jpeg", "image/jpeg"},
        {"public.tiff", "image/tiff"},
        {"public.folder", "inode/directory"},
        {"public.image", nullptr},
        {"public.audio", nullptr},
    };
    for (const auto &c : cases) {
        const std::optional<QString> mime = platform::mimeTypeOfTypeIdentifier(QString::fromLatin1(c.identifier));
        EXPECT_EQ(mime, c.mimeType ? std::optional(QString::fromLatin1(c.mimeType)) : std::nullopt) << c.identifier;
        if (c.mimeType) {
            EXPECT_EQ(platform::typeIdentifierOfMimeType(QString::fromLatin1(c.mimeType)), QString::fromLatin1(c.identifier));
        }
    }
    // A MIME type the table does not name is its own identifier; an alias is
    // known by its canonical name.
    EXPECT_EQ(platform::typeIdentifierOfMimeType(QStringLiteral("text/x-csrc")), QStringLiteral("text/x-csrc"));
    EXPECT_EQ(platform::mimeTypeOfTypeIdentifier(QStringLiteral("text/x-csrc")), QStringLiteral("text/x-csrc"));
    // Two kinds of unknown are refused: a name in the style of an identifier, and one shaped like
    // a MIME type that the database does not hold.
    EXPECT_FALSE(platform::mimeTypeOfTypeIdentifier(QStringLiteral("com.example.nothing")).has_value());
    EXPECT_FALSE(platform::mimeTypeOfTypeIdentifier(QStringLiteral("no/such-type")).has_value());
}

// The cases cover each route to conformance: equality, a shared media type ("image/svg+xml" to
// "public.image") and inheritance. The relation has a direction: C source conforms to plain text,
// not the reverse. An undeclared or empty identifier conforms to nothing, not even to
// "public.item".
TEST(TypeIdentifiers, ConformanceFollowsMediaTypesAndInheritance)
{
    const struct {
        const char *type;
        const char *to;
        bool conforms;
    } cases[] = {
        {"public.png", "public.image", true},
        {"public.png", "public.png", true},
        {"image/svg+xml", "public.image", true},
        {"public.mp3", "public.audio", true},
        {"audio/x-wav", "public.audio", true},
        {"public.png", "public.audio", false},
        {"text/x-csrc", "public.plain-text", true}, // C source inherits text/plain
        {"text/x-csrc", "public.text", true},
        {"public.plain-text", "text/x-csrc", false},
        {"public.png", "public.data", true},
        {"public.png", "public.item", true},
        {"com.apple.application-bundle", "com.apple.package", true},
        {"public.folder", "public.image", false},
        {"com.example.nothing", "public.item", false},
        {"", "public.item", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(UTTypeConformsTo(QString::fromLatin1(c.type), QString::fromLatin1(c.to)), c.conforms) << c.type << " to " << c.to;
}

TEST(TypeIdentifiers, DeclarationsGiveTheExtensionsThePreferredFirst)
{
    const struct {
        const char *identifier;
        const char *first; // nullptr: none
    } cases[] = {
        {"public.png", "png"},
        {"public.jpeg", "jpeg"},
        {"public.tiff", "tiff"},
        {"text/x-csrc", "c"},
        {"public.image", nullptr},
        {"public.folder", nullptr},
    };
    for (const auto &c : cases) {
        const std::optional<UTTypeDeclaration> declaration = UTTypeCopyDeclaration(QString::fromLatin1(c.identifier));
        // ASSERT rather than EXPECT, since the lines below dereference the optional. The same
        // holds for the list, which must not be empty before its first element is read.
        ASSERT_TRUE(declaration.has_value()) << c.identifier;
        if (c.first) {
            ASSERT_FALSE(declaration->filenameExtensions.isEmpty()) << c.identifier;
            EXPECT_EQ(declaration->filenameExtensions.first(), QString::fromLatin1(c.first)) << c.identifier;
        } else {
            EXPECT_TRUE(declaration->filenameExtensions.isEmpty()) << c.identifier;
        }
    }
    // The preferred extension comes first but does not replace the others: "jpeg" leads and "jpg"
    // must still be listed.
    EXPECT_TRUE(UTTypeCopyDeclaration(QStringLiteral("public.jpeg"))->filenameExtensions.contains(QStringLiteral("jpg")));
    EXPECT_FALSE(UTTypeCopyDeclaration(QStringLiteral("com.example.nothing")).has_value());
    EXPECT_FALSE(UTTypeCopyDeclaration(QString()).has_value());
}

TEST(TypeIdentifiers, TheImageReadersTypesAreQtsOwn)
{
    // Read without the GUI library; checked here against it.
    QStringList expected;
    // Qt's MIME names go through the same mapping as the list under test, so that both sides hold
    // identifiers and can be compared.
    for (const QByteArray &type : QImageReader::supportedMimeTypes())
        expected.append(platform::typeIdentifierOfMimeType(QString::fromLatin1(type)));
    QStringList found = CGImageSourceCopyTypeIdentifiers();
    // Several MIME names can end as one identifier, for instance an alias and its canonical name.
    // Only the expected side is thinned out, so a duplicate in the returned list fails the
    // comparison.
    expected.removeDuplicates();
    // Both lists are sorted because the test is about which types are present, not about their
    // order.
    std::sort(expected.begin(), expected.end());
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, expected);
    // Two equal lists could both lack a common format, so these are asked for by name.
    EXPECT_TRUE(found.contains(QStringLiteral("public.png")));
    EXPECT_TRUE(found.contains(QStringLiteral("public.jpeg"))) << "the JPEG reader is a plugin of Qt's own";
}

TEST(TypeIdentifiers, AnItemsContentTypeComesFromItsNameOrItsBytes)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.isValid());
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(scratch.path("picture.png"), "PNG"));
    // The format is given explicitly because Qt would otherwise take it from the suffix, and this
    // name has none. The file can then be recognised only by its bytes.
    ASSERT_TRUE(image.save(scratch.path("no extension"), "PNG"));
    scratch.makeFile("notes.txt", "plain words");
    scratch.makeFolder("folder");
    scratch.makeFolder("Tool.app");
    scratch.makeFolder("Plug.bundle");
    scratch.makeLink("link", "picture.png");
    const struct {
        const char *relative;
        const char *type;
    } cases[] = {
        {"picture.png", "public.png"},
        {"no extension", "public.png"},
        {"notes.txt", "public.plain-text"},
        {"folder", "public.folder"},
        {"Tool.app", "com.apple.application-bundle"},
        {"Plug.bundle", "com.apple.package"},
        {"link", "public.symlink"},
    };
    for (const auto &c : cases) {
        FSRef ref;
        // Without this option the reference for "link" would lead to "picture.png", and the case
        // would see "public.png" instead of "public.symlink".
        ASSERT_EQ(FSPathMakeRefWithOptions(scratch.path(QString::fromLatin1(c.relative)), kFSPathMakeRefDoNotFollowLeafSymlink, ref), noErr);
        QString type;
        ASSERT_EQ(LSCopyItemContentType(ref, type), noErr) << c.relative;
        EXPECT_EQ(type, QString::fromLatin1(c.type)) << c.relative;
    }
}

} // namespace

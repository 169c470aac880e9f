/*
 * Runs the application-side helpers against real widgets, images and files: icon lookup and
 * trimming, the generic icon cache, colours in the user defaults, box titles, primitive values,
 * sound names and the disclaimer alert. The fixture saves four environment variables, points them
 * into a temporary folder for the length of a test and puts them back afterwards, so a file
 * written with makeFile() lies where the helpers look. Test pictures are a single flat colour,
 * which lets one pixel tell where an icon came from. The alert tests need a timer that clicks for
 * the user, because the call that shows the alert blocks until it is answered.
 */
#include "helpers/TNAppUtils/AppKitHelpers.h"
#include "helpers/TNUtils/InstalledSounds.h"
#include "helpers/TNUtils/SpecialFolders.h"

#include "platform/files/ExtendedAttributes.h"
#include "platform/files/ResourceFork.h"
#include "platform/appkit/NSColor.h"
#include "platform/foundation/KeyValueCoding.h"
#include "platform/foundation/PropertyList.h"

#include "platform/files/tests/QtPrinters.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using namespace TNAppUtils;

// Made on first use, then shared by the tests and never deleted. The argument count, name and
// array are static because QApplication keeps referring to them as long as it lives; locals would
// dangle once this function returns.
QApplication &application()
{
    static int argc = 1;
    static char name[] = "appkit-helpers-test";
    static char *argv[] = {name, nullptr};
    static QApplication *app = new QApplication(argc, argv);
    return *app;
}

// A square in one flat colour. The pure colours used here survive eight bits a channel and the
// lossless PNG format, so a test may compare a pixel exactly with QColor(Qt::red).
QImage filled(int pixels, QColor color)
{
    QImage image(pixels, pixels, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

// A private home, data folders and runtime folder for the test's process.
class AppKitHelpersTest : public ::testing::Test
{
protected:
    // The order matters: the old values are saved before the first qputenv(), and if the temporary
    // folder is invalid the assertion leaves before anything has changed, so TearDown() has
    // nothing to put back.
    void SetUp() override
    {
        // Widgets need an application object before they are made. On the first test it also
        // starts up before the home folder is moved.
        application();
        ASSERT_TRUE(m_root.isValid());
        // qgetenv() gives a null array for a variable that is not set and an empty one for a
        // variable set to nothing; TearDown() relies on that difference. Only the name pointers
        // are stored, which is fine for string literals.
        for (const char *name : {"HOME", "XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_RUNTIME_DIR"})
            m_saved.append({name, qgetenv(name)});
        QDir().mkpath(path("home"));
        QDir().mkpath(path("runtime"));
        // The XDG rules want a runtime folder that its owner alone can use, mode 0700, whatever
        // the umask gave the new folder.
        QFile::setPermissions(path("runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("HOME", QFile::encodeName(path("home")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(path("home/.local/share")));
        // Our own data folder first; the system's stay for the MIME database.
        qputenv("XDG_DATA_DIRS", QFile::encodeName(path("system")) + ":/usr/local/share:/usr/share");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(path("runtime")));
    }
    void TearDown() override
    {
        // A null value means the variable did not exist before, so it is removed again instead of
        // being left behind as an empty one.
        for (const auto &[name, value] : m_saved)
            value.isNull() ? qunsetenv(name) : qputenv(name, value);
    }
    // Only joins the texts; nothing is created and the item need not exist, so tests also use it
    // for missing paths.
    QString path(const QString &relative) const { return m_root.path() + u'/' + relative; }
    // Creates the missing parent folders, replaces a file already there and returns its full path.
    // The bytes reach the disk when the QFile closes on return. The default content is the start
    // of a WAV file, enough for the sound test. It expects instead of asserting because ASSERT
    // macros work only in functions that return void.
    QString makeFile(const QString &relative, const QByteArray &bytes = "RIFF")
    {
        QDir().mkpath(QFileInfo(path(relative)).absolutePath());
        QFile file(path(relative));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }

    // A fresh fixture is built for each test, so each one starts with an empty folder, which is
    // deleted with its contents when the fixture goes.
    QTemporaryDir m_root;
    QList<std::pair<const char *, QByteArray>> m_saved;
};

// The dimension does two jobs: it picks the representation to keep and becomes the new size. With
// 32, the 16 and 128 pixel images go and the size is 32 by 32. With 64 nothing matches, so all
// three stay, yet the size still becomes 64 by 64.
TEST_F(AppKitHelpersTest, TrimKeepsOnlyTheExactSizeOrOnlySetsTheSize)
{
    const struct {
        qint32 dimension;
        QList<int> kept;
    } cases[] = {
        {32, {32}},
        {16, {16}},
        {128, {128}},
        {64, {16, 32, 128}}, // no 64 pixel representation: all stay
        {0, {16, 32, 128}},
    };
    for (const auto &c : cases) {
        // Trimming changes the image in place, so each case builds its own with the same three
        // representations.
        NSImage image(QSizeF(32, 32));
        for (int pixels : {16, 32, 128})
            image.addRepresentation(filled(pixels, Qt::red));
        tnTrimWithDimension(image, c.dimension);
        QList<int> kept;
        for (const QImage &representation : image.representations())
            kept.append(representation.width());
        EXPECT_EQ(kept, c.kept) << c.dimension;
        EXPECT_EQ(image.size(), QSizeF(c.dimension, c.dimension)) << c.dimension;
    }
}

// Each lookup must return one representation only, already at its own pixel size, with the size in
// points equal to it. A folder goes through the same functions as a file.
TEST_F(AppKitHelpersTest, FileIconsComeAtTheFinderSizes)
{
    const QString file = makeFile("folder/notes.txt", "text");
    const struct {
        NSImageRef (*icon)(const QString &);
        int pixels;
    } cases[] = {{tnSmallIconForFile, 16}, {tnLargeIconForFile, 32}, {tnHugeIconForFile, 48},
        {tnThumbnailIconForFile, 128}};
    for (const auto &c : cases) {
        for (const QString &item : {file, path("folder")}) {
            const NSImageRef icon = c.icon(item);
            ASSERT_TRUE(icon) << c.pixels << qPrintable(item);
            ASSERT_EQ(icon->representations().size(), 1) << c.pixels << qPrintable(item);
            EXPECT_EQ(icon->representations().first().size(), QSize(c.pixels, c.pixels));
            EXPECT_EQ(icon->size(), QSizeF(c.pixels, c.pixels));
        }
    }
    // A path with nothing behind it gives a null reference, not a generic icon.
    EXPECT_FALSE(tnIconForFile(path("missing")));
    // A lookup by type needs no file on disk; the bare extension is enough.
    const NSImageRef typeIcon = tnSmallIconForFileType(QStringLiteral("txt"));
    ASSERT_TRUE(typeIcon);
    EXPECT_EQ(typeIcon->representations().size(), 1);
}

// Encodes in memory. The buffer writes straight into the byte array, so it is declared after the
// array and destroyed before it.
QByteArray png(int pixels, QColor color)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    filled(pixels, color).save(&buffer, "PNG");
    return bytes;
}

TEST_F(AppKitHelpersTest, IconDataGivesTheCustomIconAndLeavesNoFolder)
{
    // An icon family with a 128 pixel PNG and a 32 pixel one, and an
    // element Qt does not read (an old run-length bitmap).
    const QByteArray family = platform::encodeIconFamily({{fourCharCode("ic07"), png(128, Qt::blue)},
        {fourCharCode("il32"), QByteArray(100, 'x')}, {fourCharCode("icp5"), png(32, Qt::green)}});
    platform::Resource icon;
    icon.type = kIconFamilyType;
    icon.id = kCustomIconResource;
    icon.data = family;
    // The icon travels as it would with a file: the family becomes a resource, the resource goes
    // into a fork, and the fork is the value of one extended attribute.
    const std::optional<QByteArray> fork = platform::encodeResourceFork({icon});
    ASSERT_TRUE(fork);
    const TNUtils::AttributeDictionary data{{QString::fromLatin1(platform::kResourceForkAttributeName), *fork}};

    const NSImageRef image = tnIconWithData(data);
    ASSERT_TRUE(image);
    // Three elements went in and the unreadable one is skipped without spoiling the rest, which
    // leaves two. Their different colours then show that each size was decoded from its own
    // element and not scaled from the other.
    ASSERT_EQ(image->representations().size(), 2);
    EXPECT_EQ(image->imageForPixelSize(128).pixelColor(64, 64), QColor(Qt::blue));
    EXPECT_EQ(image->imageForPixelSize(32).pixelColor(16, 16), QColor(Qt::green));

    // Without an icon, the folder's generic icon; no data gives nothing custom.
    EXPECT_TRUE(tnIconWithData({}));
    // The helper may work with temporary items but must clear them away. Hidden entries are listed
    // too, so a leftover dot file would also fail the test.
    EXPECT_EQ(QDir(*TNUtils::tnTemporaryItemsFolderPath()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
        QStringList());
}

TEST_F(AppKitHelpersTest, ABundleShowsItsOwnIconFile)
{
    const struct {
        const char *iconFile;
        const char *resource;
        QByteArray bytes;
        bool own;
    } cases[] = {
        {"Tool", "Tool.icns", platform::encodeIconFamily({{fourCharCode("ic07"), png(128, Qt::red)}}), true},
        {"Tool.png", "Tool.png", png(64, Qt::red), true},
        {"../../../outside.icns", "Tool.icns", platform::encodeIconFamily({{fourCharCode("ic07"), png(128, Qt::red)}}),
            false}, // only a name inside the resources counts
        {"Tool", "Tool.icns", QByteArray("no icon family"), false},
    };
    // Numbers the bundles Tool1.app, Tool2.app and so on, so that no case can be answered with an
    // icon found for an earlier one.
    int n = 0;
    for (const auto &c : cases) {
        const QString bundle = path(QStringLiteral("apps/Tool%1.app").arg(++n));
        auto info = platform::PlistDictionary::create();
        info->set(QStringLiteral("CFBundleIconFile"), platform::PlistValue::fromString(QString::fromLatin1(c.iconFile)));
        QDir().mkpath(bundle + QStringLiteral("/Contents/Resources"));
        ASSERT_TRUE(platform::writePropertyListFile(*info, platform::PlistFormat::Xml, bundle + QStringLiteral("/Contents/Info.plist")));
        makeFile(QStringLiteral("apps/Tool%1.app/Contents/Resources/").arg(n) + QString::fromLatin1(c.resource), c.bytes);
        // Gives the third case a real target. From apps/Tool3.app/Contents/Resources, three steps
        // up lead to apps, so the name in the property list does point at an existing red icon,
        // and only the refusal to leave the resources keeps it out.
        makeFile(QStringLiteral("apps/outside.icns"), c.bytes);
        const NSImageRef icon = tnThumbnailIconForFile(bundle);
        ASSERT_TRUE(icon) << c.iconFile;
        ASSERT_EQ(icon->representations().size(), 1) << c.iconFile;
        // Red in the middle means the bundle's own picture was used. Comparing two truth values
        // covers both outcomes: the last two cases must still give an icon, just not the red one.
        // The 64 pixel PNG has to be scaled up, since pixel (64, 64) lies outside the original.
        EXPECT_EQ(icon->representations().first().pixelColor(64, 64) == QColor(Qt::red), c.own) << c.iconFile;
    }
}

TEST_F(AppKitHelpersTest, GenericIconsAreCachedAndAZeroCodeTakesTheFileType)
{
    const NSImageRef first = tnGenericIconForFileCreatorCode(fourCharCode("macs"), fourCharCode("fldr"), {}, 32);
    ASSERT_TRUE(first);
    // Compares the references, not the pixels: the second call has to hand back the very image
    // made by the first.
    EXPECT_EQ(tnGenericIconForFileCreatorCode(fourCharCode("macs"), fourCharCode("fldr"), {}, 32), first);
    ASSERT_EQ(first->representations().size(), 1);
    EXPECT_EQ(first->representations().first().size(), QSize(32, 32));

    const struct {
        OSType creator, type;
        std::optional<QString> fileType;
        qint32 dimension;
        const char *key;
    } cases[] = {
        {0, fourCharCode("fldr"), QStringLiteral("txt"), 16, "\?\?\?\?-fldr-016-txt"},
        {fourCharCode("macs"), 0, std::nullopt, 128, "macs-\?\?\?\?-128-"},
        {fourCharCode("ttxt"), fourCharCode("TEXT"), QStringLiteral("public.png"), 48, "ttxt-TEXT-048-public.png"},
        {0x01020304, 0x3F3F3F3F, QStringLiteral("x"), 32, "\?\?\?\?-\?\?\?\?-032-x"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(tnGenericIconCacheKey(c.creator, c.type, c.fileType, c.dimension), QString::fromLatin1(c.key));
        const NSImageRef icon = tnGenericIconForFileCreatorCode(c.creator, c.type, c.fileType, c.dimension);
        ASSERT_TRUE(icon) << c.key;
        EXPECT_EQ(icon, tnGenericIconForFileCreatorCode(c.creator, c.type, c.fileType, c.dimension)) << c.key;
        EXPECT_EQ(icon->size(), QSizeF(c.dimension, c.dimension)) << c.key;
    }
    // A zero creator skips the system's icons: the folder type gives the
    // file type's icon, not the folder's.
    const NSImageRef zero = tnGenericIconForFileCreatorCode(0, fourCharCode("fldr"), QStringLiteral("txt"), 16);
    const NSImageRef text = tnSmallIconForFileType(QStringLiteral("txt"));
    const NSImageRef folder = tnGenericIconForFileCreatorCode(fourCharCode("macs"), fourCharCode("fldr"), {}, 16);
    // These compare picture contents. All three icons are 16 pixels wide, so a difference can only
    // come from what is drawn.
    EXPECT_EQ(zero->representations().first(), text->representations().first());
    EXPECT_NE(zero->representations().first(), folder->representations().first());
}

TEST_F(AppKitHelpersTest, ColoursFromRecordsAndThroughTheDefaults)
{
    // A channel runs from 0 to 65535 and is divided by 65535, so 32768 becomes about 0.500008. The
    // tolerance below allows for rounding. The record has no alpha, and the colour comes out
    // opaque.
    const QColor made = tnColorWithQuickDrawRGBColor({65535, 0, 32768});
    EXPECT_DOUBLE_EQ(made.redF(), 1.0);
    EXPECT_DOUBLE_EQ(made.greenF(), 0.0);
    EXPECT_NEAR(made.blueF(), 32768 / 65535.0, 1e-6);
    EXPECT_EQ(made.alphaF(), 1.0);

    NSUserDefaults &defaults = NSUserDefaults::standardUserDefaults();
    // Small and uneven values show that all sixteen bits survive the trip. Stored at eight bits a
    // channel, 1, 2 and 3 would come back as 0, and 4660 as 18 * 257 = 4626.
    const RGBColor records[] = {{65535, 0, 32768}, {0, 0, 0}, {1, 2, 3}, {65535, 65535, 65535}, {4660, 22136, 39612}};
    for (const RGBColor &record : records) {
        tnSetColor(defaults, tnColorWithQuickDrawRGBColor(record), QStringLiteral("Label Color"));
        ASSERT_TRUE(defaults.synchronize());
        const std::optional<QColor> read = tnColorForKey(defaults, QStringLiteral("Label Color"));
        ASSERT_TRUE(read);
        EXPECT_EQ(read->rgba64().red(), record.red);
        EXPECT_EQ(read->rgba64().green(), record.green);
        EXPECT_EQ(read->rgba64().blue(), record.blue);
        EXPECT_EQ(read->rgba64().alpha(), 65535);
    }
    // Alpha has to be stored as well; the records above could not show this because they are all
    // opaque.
    const QColor translucent = QColor::fromRgba64(10, 20, 30, 40000);
    tnSetColor(defaults, translucent, QStringLiteral("Translucent"));
    EXPECT_EQ(tnColorForKey(defaults, QStringLiteral("Translucent")), translucent);

    // Nothing, or something that is no colour, under the key.
    EXPECT_FALSE(tnColorForKey(defaults, QStringLiteral("Missing")));
    defaults.setObject(platform::PlistValue::fromString(QStringLiteral("red")), QStringLiteral("Text"));
    EXPECT_FALSE(tnColorForKey(defaults, QStringLiteral("Text")));
    // Being data is not enough: these bytes begin like a binary property list but hold none, and
    // the read must end in no colour.
    defaults.setObject(platform::PlistValue::fromData("bplist00 junk"), QStringLiteral("Junk"));
    EXPECT_FALSE(tnColorForKey(defaults, QStringLiteral("Junk")));
    // A well-formed archive with the right keys, refused only because 2.0 lies outside the range 0
    // to 1. It goes straight to the decoder, without the defaults.
    auto outOfRange = platform::PlistDictionary::create();
    outOfRange->set(QStringLiteral("ColorSpace"), platform::PlistValue::fromString(QStringLiteral("CalibratedRGB")));
    for (const char *key : {"Red", "Green", "Blue", "Alpha"})
        outOfRange->set(QString::fromLatin1(key), platform::PlistValue::fromReal(2.0));
    EXPECT_FALSE(platform::unarchivedColor(platform::writePropertyList(*outOfRange, platform::PlistFormat::Binary).bytes));
}

TEST_F(AppKitHelpersTest, HidingABoxTitleAndShowingItRestoresFrameAndMasks)
{
    NSBox box(QStringLiteral("Options"));
    box.setFrame(QRect(20, 40, 300, 200));
    const struct {
        QRect frame;
        NSAutoresizingMask mask;
    } subviews[] = {
        {QRect(10, 30, 100, 20), kViewMinYMargin}, // pinned to the top
        {QRect(10, 60, 280, 100), kViewWidthSizable | kViewHeightSizable},
        {QRect(10, 170, 80, 20), kViewMaxYMargin | kViewMinXMargin}, // pinned to the bottom
        {QRect(200, 170, 80, 20), kViewNotSizable},
    };
    QList<QWidget *> views;
    for (const auto &s : subviews) {
        // The box is the parent and deletes the views when it goes out of scope. Their frames are
        // in Qt's coordinates, with y growing downwards from the box's top.
        auto *view = new QWidget(&box);
        view->setGeometry(s.frame);
        NSBox::setAutoresizingMask(view, s.mask);
        views.append(view);
    }

    tnSetTitleHidden(box, true);
    EXPECT_EQ(box.titlePosition(), NSBox::NoTitle);
    // The text is gone from the box while hidden, yet comes back below without being passed in
    // again, so the helper has to remember it.
    EXPECT_TRUE(box.title().isEmpty());
    // The Mac's y axis points up: its top edge stays, its bottom edge rises 13.
    EXPECT_EQ(box.frame(), QRect(20, 40, 300, 187));
    // The first view ends at 50 in a box 200 high, 150 above the bottom. Moved up 13 it ends at 37
    // in a box 187 high, again 150. The second may stretch with the box but must stay 100 high,
    // and the masks must read as before.
    for (qsizetype i = 0; i < views.size(); ++i) {
        // Every subview keeps its distance from the bottom edge and its size.
        EXPECT_EQ(views[i]->geometry(), subviews[i].frame.translated(0, -13)) << i;
        EXPECT_EQ(NSBox::autoresizingMask(views[i]), subviews[i].mask) << i;
    }

    // Showing the title must be the exact inverse: 187 + 13 is 200 again, and the first view moves
    // from 17 back to 30. Any resizing by the masks would leave a difference here.
    tnSetTitleHidden(box, false);
    EXPECT_EQ(box.titlePosition(), NSBox::AtTop);
    EXPECT_EQ(box.title(), QStringLiteral("Options"));
    EXPECT_EQ(box.frame(), QRect(20, 40, 300, 200));
    for (qsizetype i = 0; i < views.size(); ++i) {
        EXPECT_EQ(views[i]->geometry(), subviews[i].frame) << i;
        EXPECT_EQ(NSBox::autoresizingMask(views[i]), subviews[i].mask) << i;
    }
}

TEST_F(AppKitHelpersTest, PrimitiveValuesCopyBothWaysWithoutUnknownKeys)
{
    // The object knows just these two keys. The source below also carries "other", which has to be
    // dropped without adding a key.
    NSManagedObject object({QStringLiteral("name"), QStringLiteral("size")});
    tnSetPrimitiveValuesFrom(object, QVariantMap{{QStringLiteral("name"), QStringLiteral("Frestle")},
                                         {QStringLiteral("size"), 42}, {QStringLiteral("other"), 1}});
    EXPECT_EQ(object.primitiveValueForKey(QStringLiteral("name")), QVariant(QStringLiteral("Frestle")));
    EXPECT_EQ(object.primitiveValueForKey(QStringLiteral("size")), QVariant(42));
    EXPECT_EQ(object.allKeys(), (QStringList{QStringLiteral("name"), QStringLiteral("size")}));

    // A source without the key clears it.
    tnSetPrimitiveValuesFrom(object, QVariant(QVariantMap{{QStringLiteral("size"), 7}}),
        {QStringLiteral("name"), QStringLiteral("size")});
    EXPECT_FALSE(object.primitiveValueForKey(QStringLiteral("name")).isValid());
    EXPECT_EQ(object.primitiveValueForKey(QStringLiteral("size")), QVariant(7));

    auto record = platform::PlistDictionary::create();
    // The variant holds a reference to the same record, so values set through the receiver can be
    // checked on the record itself.
    QVariant receiver = QVariant::fromValue(platform::PlistRef(record));
    tnSetValuesFromPrimitive(receiver, object, {QStringLiteral("size"), QStringLiteral("name")});
    EXPECT_EQ(platform::valueForKey(receiver, QStringLiteral("size")), QVariant(qint64(7)));
    // The name was cleared above, and a value that is not valid leaves no entry in the dictionary,
    // even though its key was asked for.
    EXPECT_FALSE(record->contains(QStringLiteral("name")));
}

TEST_F(AppKitHelpersTest, InstalledSoundsAreNamedOnceAndNeverFromOutside)
{
    // Glass is placed in both the home and the system folder and must be named once. A name is the
    // path below the sounds folder without the extension, so theme/stereo/bell.oga gives
    // theme/stereo/bell.
    makeFile("home/Library/Sounds/Glass.wav");
    makeFile("home/Library/Sounds/.Hidden.wav");
    makeFile("home/Library/Sounds/notes.txt", "text");
    makeFile("home/.local/share/sounds/theme/stereo/bell.oga", "OggS");
    makeFile("system/sounds/Glass.wav");
    makeFile("system/sounds/basso.wav");
    makeFile("outside/Secret.wav");
    QDir().mkpath(path("outside/folder"));
    makeFile("outside/folder/Deep.wav");
    // The first two links lead out of the sounds folder and must not add names. Alias stays inside
    // and counts under its own name. The last one points at the folder that holds it, so a walk
    // that followed it blindly would keep finding loop/loop/ and so on.
    ASSERT_TRUE(QFile::link(path("outside/Secret.wav"), path("system/sounds/Linked.wav")));
    ASSERT_TRUE(QFile::link(path("outside/folder"), path("system/sounds/LinkedFolder")));
    ASSERT_TRUE(QFile::link(path("system/sounds/basso.wav"), path("system/sounds/Alias.wav")));
    ASSERT_TRUE(QFile::link(path("system/sounds"), path("system/sounds/loop")));

    // The machine's own sounds may come too; ours are checked by name.
    const QStringList names = TNUtils::tnArrayWithInstalledSoundNames();
    for (const char *name : {"Alias", "basso", "Glass", "theme/stereo/bell"})
        EXPECT_EQ(names.count(QString::fromLatin1(name)), 1) << name;
    for (const QString &name : names) {
        EXPECT_FALSE(name.contains(QStringLiteral("Linked")) || name.contains(QStringLiteral("Secret"))
            || name.contains(QStringLiteral("Deep")) || name.contains(QStringLiteral("Hidden"))
            || name.contains(QStringLiteral("notes")) || name.startsWith(QStringLiteral("loop/")))
            << qPrintable(name);
    }
    // The order ignores case: basso comes before Glass, although a plain comparison would put the
    // capital first.
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end(),
        [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; }));
}

// Answers the alert that comes up with the button of the given text;
// counts the alerts it saw.
class AlertAnswerer
{
public:
    // Starts looking at once, every 10 milliseconds. The timer also fires inside the alert's own
    // event loop, which is how the click arrives while the caller is blocked. The connection ends
    // with the timer, a member, so the captured pointer stays valid.
    explicit AlertAnswerer(QString button) : m_button(std::move(button))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // Null when no modal widget is up or when it is not a message box; the next tick then
            // tries again.
            auto *alert = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!alert)
                return;
            for (QAbstractButton *button : alert->buttons()) {
                // The text must match exactly. Without a match nothing is clicked or counted, and
                // the alert stays up.
                if (button->text() == m_button) {
                    ++m_shown;
                    button->click();
                    // Leaves at once, since the click can close the alert whose buttons are being
                    // walked.
                    return;
                }
            }
        });
        m_timer.start(10);
    }
    int shown() const { return m_shown; }

private:
    QString m_button;
    QTimer m_timer;
    int m_shown = 0;
};

TEST_F(AppKitHelpersTest, DisclaimerIsShownOncePerVersion)
{
    NSUserDefaults &defaults = NSUserDefaults::standardUserDefaults();
    AlertAnswerer answerer(QStringLiteral("Accept"));
    // The steps depend on their order, as each one starts from the version the one before left
    // stored. After 12, the text 12.5 counts as 12 and is not newer, so no alert comes and 12
    // stays. Later 100 beats 13, though as text it would sort before it.
    const struct {
        const char *version;
        bool shown;
        const char *stored;
    } steps[] = {
        {"12", true, "12"}, // nothing stored yet
        {"12", false, "12"},
        {"12.5", false, "12"}, // the leading integer counts
        {"11", false, "12"},
        {"13", true, "13"},
        {"100", true, "100"}, // compared as numbers, not as texts
        {"99", false, "100"},
    };
    int alerts = 0;
    for (const auto &step : steps) {
        EXPECT_EQ(tnRunDisclaimerForVersion(QString::fromLatin1(step.version), defaults), step.shown) << step.version;
        alerts += step.shown ? 1 : 0;
        // The running total catches both a missing alert and a second one in the same step, which
        // the return value alone would not show.
        EXPECT_EQ(answerer.shown(), alerts) << step.version;
        const platform::PlistRef stored = defaults.objectForKey(kDisclaimerShownForVersionKey);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->asString(), QString::fromLatin1(step.stored)) << step.version;
    }
}

TEST_F(AppKitHelpersTest, DeclinedDisclaimerStoresNothingAndQuits)
{
    NSUserDefaults &defaults = NSUserDefaults::standardUserDefaults();
    AlertAnswerer answerer(QStringLiteral("Don't Accept"));
    bool quitting = false;
    QObject::connect(&application(), &QCoreApplication::aboutToQuit, [&] { quitting = true; });
    // True says that the alert was shown, not that it was accepted. Nothing is stored after a
    // refusal, so the same version would ask again.
    EXPECT_TRUE(tnRunDisclaimerForVersion(QStringLiteral("3"), defaults));
    EXPECT_EQ(answerer.shown(), 1);
    EXPECT_FALSE(defaults.objectForKey(kDisclaimerShownForVersionKey));
    // The quit goes through the event loop, as every quit of the application.
    QTimer::singleShot(5000, &application(), [] { QCoreApplication::exit(1); });
    // A quit asked for before the loop runs has no effect, so the helper's has to be waiting in
    // the event queue. It ends the loop with 0; if it never comes, the five second timer ends it
    // with 1 and the test fails instead of hanging.
    EXPECT_EQ(application().exec(), 0);
    EXPECT_TRUE(quitting);
}

} // namespace

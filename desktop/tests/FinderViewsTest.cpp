// What a Finder window shows of a folder: the list view's columns, the
// icons of applications and documents, and the sidebar's current place.
#include "desktop/finder/FinderSidebar.h"
#include "desktop/finder/FolderListing.h"
#include "desktop/finder/InformationWindows.h"
#include "platform/appkit/NSImage.h"
#include "platform/foundation/PropertyList.h"

#include <QApplication>
#include <QBuffer>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QStandardItemModel>
#include <QTemporaryDir>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace {

// Created on the first call, then shared by every test, since a process can have only one. It
// keeps references to argc and argv, so these are static and live as long as it does.
QApplication &application()
{
    static int argc = 1;
    static char name[] = "finder_views_tests";
    static char *argv[] = {name, nullptr};
    static QApplication *app = new QApplication(argc, argv);
    return *app;
}

// One flat colour, so a single pixel is enough to recognise the image after scaling.
QByteArray png(int side, Qt::GlobalColor colour)
{
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The format has to be named, because a buffer has no file name to take it from.
    image.save(&buffer, "PNG");
    return bytes;
}

// Replaces an existing file and creates missing parent folders first.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return QDir().mkpath(QFileInfo(path).path()) && file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Runs the event loop between checks, since the conditions waited for change only when events are
// handled. The condition is tried before the deadline is looked at, so it is checked at least
// once.
bool waitFor(const std::function<bool()> &condition)
{
    QDeadlineTimer deadline(5000);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// A fixed size, pixel ratio and format make images from different icons comparable with ==, and
// put (16, 16) in the middle.
QImage imageOf(const QIcon &icon) { return icon.pixmap(QSize(32, 32), 1.0).toImage().convertToFormat(QImage::Format_ARGB32); }

// Gives a null image when the type has no icon.
QImage typeIcon(const QString &fileType)
{
    const NSImageRef image = platform::iconForFileType(fileType);
    return image ? imageOf(image->icon()) : QImage();
}

class FinderViews : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Must come before any icon or widget is made, as Qt needs the application object for
        // both.
        application();
        ASSERT_TRUE(m_dir.isValid());
    }

    QString path(const QString &name) const { return m_dir.path() + u'/' + name; }

    // An application bundle whose Info.plist names its icon as the build's
    // bundles do: a name without an extension, a PNG in its resources.
    bool makeApplication(const QString &name, Qt::GlobalColor colour)
    {
        auto info = platform::PlistDictionary::create();
        info->set(QStringLiteral("CFBundleIconFile"), platform::PlistValue::fromString(QStringLiteral("tool1")));
        const QString bundle = path(name);
        // Creating Resources also creates Contents, where the property list then goes, so this
        // step has to be first.
        return QDir().mkpath(bundle + QStringLiteral("/Contents/Resources"))
               && platform::writePropertyListFile(*info, platform::PlistFormat::Xml, bundle + QStringLiteral("/Contents/Info.plist"))
               && writeFile(bundle + QStringLiteral("/Contents/Resources/tool1.png"), png(128, colour));
    }

    QTemporaryDir m_dir;
};

TEST_F(FinderViews, TheListViewShowsNameDateSizeAndKind)
{
    ASSERT_TRUE(makeApplication(QStringLiteral("Tool.app"), Qt::red));
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("Folder"))));
    ASSERT_TRUE(writeFile(path(QStringLiteral("notes.txt")), "hello"));

    QStandardItemModel folder;
    // The model is filled from outside and used again below, so listing must also cope with a
    // model that already has rows.
    finder::listFolder(folder, m_dir.path());
    QStringList headers;
    for (int column = 0; column < folder.columnCount(); ++column)
        headers.append(folder.horizontalHeaderItem(column)->text());
    EXPECT_EQ(headers, (QStringList{QStringLiteral("Name"), QStringLiteral("Date Modified"), QStringLiteral("Size"),
                                    QStringLiteral("Kind")}));
    ASSERT_EQ(folder.rowCount(), 3);
    // Tool.app was made before Folder, so the order expected here is the listing's own. A bundle
    // is a folder on disk but counts as one application. A null kind means that the wording is
    // left open.
    const struct {
        const char *name;
        const char *size;
        const char *kind;
    } rows[] = {{"Folder", "--", "Folder"}, {"Tool.app", "--", "Application"}, {"notes.txt", "5 bytes", nullptr}};
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(rows[row].name);
        EXPECT_EQ(folder.item(row, 0)->text(), QString::fromLatin1(rows[row].name));
        EXPECT_FALSE(folder.item(row, 1)->text().isEmpty());
        EXPECT_EQ(folder.item(row, 2)->text(), QString::fromLatin1(rows[row].size));
        if (rows[row].kind)
            EXPECT_EQ(folder.item(row, 3)->text(), QString::fromLatin1(rows[row].kind));
        else
            EXPECT_NE(folder.item(row, 3)->text(), QStringLiteral("Document")); // the type's own description
    }

    // Listed again, as a window going back to its folder: the same rows once.
    ASSERT_TRUE(QDir().rmdir(path(QStringLiteral("Folder"))));
    // Two entries remain on disk. A listing that added to the three old rows would give five.
    finder::listFolder(folder, m_dir.path());
    EXPECT_EQ(folder.rowCount(), 2);
    EXPECT_EQ(folder.columnCount(), 4);
}

TEST_F(FinderViews, AnApplicationShowsItsBundlesIconAndADocumentItsTypesIcon)
{
    // Both bundles call their icon "tool1", so an icon remembered by that name alone would show
    // one colour for both.
    ASSERT_TRUE(makeApplication(QStringLiteral("Red.app"), Qt::red));
    ASSERT_TRUE(makeApplication(QStringLiteral("Blue.app"), Qt::blue));
    ASSERT_TRUE(writeFile(path(QStringLiteral("notes.txt")), "hello"));
    ASSERT_TRUE(writeFile(path(QStringLiteral("picture.png")), png(8, Qt::green)));

    QStandardItemModel folder;
    finder::listFolder(folder, m_dir.path());
    ASSERT_EQ(folder.rowCount(), 4);
    // A name that is not listed gives a null image, which the checks below do not accept.
    const auto iconOfRow = [&](const char *name) {
        const QList<QStandardItem *> found = folder.findItems(QString::fromLatin1(name));
        return found.isEmpty() ? QImage() : imageOf(found.first()->icon());
    };
    EXPECT_EQ(iconOfRow("Red.app").pixelColor(16, 16), QColor(Qt::red));
    EXPECT_EQ(iconOfRow("Blue.app").pixelColor(16, 16), QColor(Qt::blue));

    const QImage text = iconOfRow("notes.txt");
    const QImage picture = iconOfRow("picture.png");
    ASSERT_FALSE(text.isNull());
    // The expected icon comes from the same lookup by type, so the test does not depend on how the
    // installed icons look.
    EXPECT_EQ(text, typeIcon(QStringLiteral("txt")));
    EXPECT_EQ(picture, typeIcon(QStringLiteral("png")));
    EXPECT_NE(text, picture) << "each type has its own icon";
}

TEST_F(FinderViews, TheSidebarHighlightsThePlaceShownOrNone)
{
    // The places are the home folder's: a home of the test's own.
    const QString home = path(QStringLiteral("home"));
    const QString elsewhere = path(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/Documents")) && QDir().mkpath(elsewhere));
    // HOME is changed only while the sidebar is built and then put back. The checks run with the
    // real value, so the sidebar must have kept its places from when it was made.
    const QByteArray realHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home));
    std::unique_ptr<QListWidget> sidebar(finder::makeSidebar());
    qputenv("HOME", realHome);
    sidebar->show();
    // One sidebar goes through the cases in order. "elsewhere" follows "Home", so passing it means
    // that an earlier highlight was cleared.
    const struct {
        QString target;
        const char *place; // nullptr: none
    } cases[] = {
        {home + QStringLiteral("/Documents"), "Documents"},
        {home + QStringLiteral("/./Documents/"), "Documents"}, // the same folder by another path
        {home, "Home"},
        {elsewhere, nullptr},
        {home + QStringLiteral("/no such folder"), nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.target.toStdString());
        finder::showCurrentPlace(*sidebar, c.target);
        const QList<QListWidgetItem *> selected = sidebar->selectedItems();
        if (c.place) {
            ASSERT_TRUE(sidebar->currentItem());
            EXPECT_EQ(sidebar->currentItem()->text(), QString::fromLatin1(c.place));
            ASSERT_EQ(selected.size(), 1);
            EXPECT_EQ(selected.first()->text(), QString::fromLatin1(c.place));
        } else {
            // A list keeps its current item and its selection separately, so both must be empty.
            EXPECT_EQ(sidebar->currentItem(), nullptr);
            EXPECT_TRUE(selected.isEmpty());
        }
    }
}

TEST_F(FinderViews, AWindowComingForwardLeavesTheSidebarAsShown)
{
    // An active window gives its first widget that takes focus the focus,
    // and a list taking focus makes its first item current: Home, whatever
    // the window shows.
    QWidget window;
    auto *layout = new QHBoxLayout(&window);
    QListWidget *sidebar = finder::makeSidebar();
    // Added before the other list, so the sidebar is the first widget in line for the focus.
    layout->addWidget(sidebar);
    layout->addWidget(new QListView);
    // The temporary folder is none of the sidebar's places, so nothing is highlighted before the
    // window is shown.
    finder::showCurrentPlace(*sidebar, m_dir.path());
    window.show();
    window.activateWindow();
    ASSERT_TRUE(waitFor([&] { return QApplication::activeWindow() == &window; }));
    // Another round lets events that follow activation, such as the focus change, arrive before
    // the checks.
    QApplication::processEvents();
    EXPECT_EQ(sidebar->currentItem(), nullptr);
    EXPECT_TRUE(sidebar->selectedItems().isEmpty());
}

TEST_F(FinderViews, AnInformationWindowKeepsToItsSizeAndItsDatesToOneLine)
{
    const QString names[] = {
        QString(200, u'W'), // no place to wrap
        QStringLiteral("a very long name that goes on and on beyond the width of any information window.txt"),
    };
    finder::InformationWindows windows;
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(writeFile(path(name), "x"));
        ASSERT_TRUE(windows.show(path(name)));
        // The window just shown is expected first, as is its information below.
        QWidget *window = windows.widgets().first();
        const QSize opened = window->size();
        // Lets the layout settle; a window that grows to fit its labels would do so here.
        QApplication::processEvents();
        EXPECT_EQ(window->size(), opened);
        EXPECT_LE(window->minimumSizeHint().width(), opened.width()) << "a layout that asks for more than the window";
        const desktop::contract::ItemInformation shown = windows.information().first();
        int dates = 0;
        for (const QLabel *label : window->findChildren<QLabel *>()) {
            EXPECT_LE(label->geometry().right(), opened.width()) << label->text().toStdString();
            // The date labels are recognised by their text, as the window offers no other handle
            // on them.
            if (label->text() != shown.created && label->text() != shown.modified)
                continue;
            ++dates;
            // Two lines of text need at least twice the line spacing, so less than that means one
            // line. The next check makes sure that this line is not cut off.
            EXPECT_LT(label->height(), 2 * label->fontMetrics().lineSpacing()) << label->text().toStdString();
            EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width()) << label->text().toStdString();
        }
        // Without this count the test would pass even if no date label had been found. Created and
        // modified may read the same, but each label is still counted once.
        EXPECT_EQ(dates, 2);
    }
    for (QWidget *window : windows.widgets())
        delete window;
}

} // namespace

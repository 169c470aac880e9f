// Renders Frestle Manager's window, offscreen, on a private desktop with
// three copies of Frestle (one running, one a login item, one in the Finder's
// toolbar) and a login item whose copy was deleted, and writes it as a PNG.
// Run by hand: manager-screenshot docs/frestle-manager.png
#include "ManagerTestSupport.h"
#include "desktop/session/PrivateDesktop.h"
#include "desktop/testing/PrivateDesktopTest.h"
#include "manager/AppController.h"
#include "manager/ManagerWindow.h"
#include "platform/foundation/PropertyList.h"
#include "platform/metadata/NSMetadataQuery.h"
#include "platform/launch/ApplicationLaunch.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTableView>
#include <QTemporaryDir>
#include <QUrl>

#include <cstdio>

using namespace manager::testing;

namespace {

// A copy that runs: the stand-in application's executable in Frestle's bundle.
bool makeRunnable(const QString &bundle)
{
    // Needs the Info.plist that makeFrestle() wrote, so that call comes first. Only the
    // executable's name is changed, in place, which is why the list is read as mutable; the other
    // entries are kept.
    const QString info = bundle + QStringLiteral("/Contents/Info.plist");
    auto read = platform::readPropertyListFile(info, {platform::PlistMutability::Mutable, {}});
    if (!read)
        return false;
    read.value->asDictionary()->set(QStringLiteral("CFBundleExecutable"), platform::PlistValue::fromString(QStringLiteral("StandIn")));
    // Stops at the first step that fails. The directory has to exist before the copy, as
    // QFile::copy makes none; it also refuses to overwrite, so a second call on the same bundle
    // returns false.
    return platform::writePropertyListFile(*read.value, platform::PlistFormat::Xml, info)
        && QDir().mkpath(bundle + QStringLiteral("/Contents/MacOS"))
        && QFile::copy(desktop::testing::testApplication(QStringLiteral("Test Finder")) + QStringLiteral("/Contents/MacOS/StandIn"),
                       bundle + QStringLiteral("/Contents/MacOS/StandIn"));
}

} // namespace

int main(int argc, char **argv)
{
    // Has to be set before QApplication is constructed, which is when Qt chooses its platform
    // plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    // Counted after QApplication has taken its own options out of argc. Wrong usage exits with 2,
    // later failures with 1.
    if (argc != 2) {
        std::fprintf(stderr, "usage: manager-screenshot OUTPUT.png\n");
        return 2;
    }
    // Declared before the desktop, so the directory is removed only after the desktop object is
    // gone.
    QTemporaryDir home(QStringLiteral("/tmp/demo-XXXXXX"));
    QString error;
    const auto desktop = desktop::PrivateDesktop::start(home.path(), {}, &error);
    if (!desktop) {
        std::fprintf(stderr, "manager-screenshot: %s\n", qPrintable(error));
        return 1;
    }
    qputenv("PLATFORM_METADATA_SCOPE", QFile::encodeName(home.path()));

    const QString applications = home.path() + QStringLiteral("/Applications");
    const QString running = applications + QStringLiteral("/Frestle.app");
    const QString atLogin = home.path() + QStringLiteral("/Downloads/Frestle 1.1/Frestle.app");
    const QString inToolbar = home.path() + QStringLiteral("/Projects/build/Frestle.app");
    makeFrestle(running, QStringLiteral("1.2"), QStringLiteral("34"));
    makeFrestle(atLogin, QStringLiteral("1.1"), QStringLiteral("28"));
    makeFrestle(inToolbar, QStringLiteral("1.3b1"), QStringLiteral("41"));
    if (!makeRunnable(running) || !platform::launchApplication(running, platform::LaunchInstance::New).application)
        return 1;
    // The first item is atLogin written with a tilde; the second names a bundle that is never made
    // and becomes the fourth row.
    storeList(QStringLiteral("loginwindow"), QStringLiteral("AutoLaunchedApplicationDictionary"),
              arrayOf({loginItem(QStringLiteral("~/Downloads/Frestle 1.1/Frestle.app")),
                       loginItem(QStringLiteral("~/Desktop/Old/Frestle.app"))}));
    // The toolbar entry holds an encoded file URL with a trailing slash, not a plain path.
    storeList(QStringLiteral("com.apple.finder"), QStringLiteral("FXToolbarItems"),
              arrayOf({toolbarItem(15, QUrl::fromLocalFile(inToolbar + QLatin1Char('/')).toString(QUrl::FullyEncoded))}));

    AppController::initialize();
    AppController controller;
    // Declared after the controller it shows, so it is destroyed first.
    const auto window = ManagerWindow::load(controller);
    // Syncs again on each poll, since the launched copy may take a while to show up. Ready means
    // that gathering is over, all 4 rows are there (3 copies and 1 deleted) and one is running; an
    // earlier picture could show a half-filled table.
    const bool ready = waitUntil([&] {
        controller.syncIsRunningPaths();
        controller.reSync();
        return !controller.query()->isGathering() && controller.paths() && controller.paths()->size() == 4
            && std::any_of(controller.paths()->rows().begin(), controller.paths()->rows().end(),
                           [](const PathObjectRef &row) { return row->isRunning; });
    });
    if (!ready)
        return 1;
    window->pathsTableView()->selectRow(0);
    // The image format follows from the suffix of the output path, so an unknown suffix makes the
    // save fail and the tool exit with 1.
    const bool saved = window->grab().save(QString::fromLocal8Bit(argv[1]));
    window.get()->hide();
    return saved ? 0 : 1;
}

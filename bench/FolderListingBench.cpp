// A Finder window listing a folder of 1000 items of ten types: the listing
// with its four columns and the workspace's icons, against the bare cost of
// one row a name with Qt's file icon provider's icon.
#include "desktop/finder/FolderListing.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileIconProvider>
#include <QStandardItemModel>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// The folder's path; empty when it could not be made.
QString folderPath()
{
    static QTemporaryDir dir;
    static const bool filled = [] {
        const char *extensions[] = {"txt", "png", "pdf", "html", "json", "mp3", "zip", "cpp", "odt", "bin"};
        for (int item = 0; item < 1000; ++item) {
            QFile file(dir.filePath(QStringLiteral("item %1.%2").arg(item).arg(QLatin1String(extensions[item % 10]))));
            if (!file.open(QIODevice::WriteOnly) || file.write("x") != 1)
                return false;
        }
        return true;
    }();
    return filled ? dir.path() : QString();
}

void FinderListing(benchmark::State &state)
{
    const QString path = folderPath();
    if (path.isEmpty())
        return state.SkipWithError("cannot make the folder");
    QStandardItemModel model;
    for (auto _ : state)
        finder::listFolder(model, path);
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(FinderListing)->Unit(benchmark::kMillisecond);

void NamesWithProviderIcons(benchmark::State &state)
{
    const QString path = folderPath();
    if (path.isEmpty())
        return state.SkipWithError("cannot make the folder");
    QStandardItemModel model;
    const QFileIconProvider icons;
    for (auto _ : state) {
        model.clear();
        for (const QFileInfo &entry : QDir(path).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot,
                                                                           QDir::Name | QDir::DirsFirst))
            model.appendRow(new QStandardItem(icons.icon(entry), entry.fileName()));
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(NamesWithProviderIcons)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}

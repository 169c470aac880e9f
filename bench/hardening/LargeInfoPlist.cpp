// The icon swap of a copy whose Info.plist is a valid property list of
// about 62.6 MiB (400,000 entries), in a temporary folder: how long the
// swap holds the caller, and the process's peak memory. The swap logs what
// it does as it would in the window (a copy with no reveal ends with
// "Could not reveal in Finder.").
//
//   build/bench/bench_large_info_plist [ENTRIES]
#include "manager/IconSwap.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <sys/resource.h>

int main(int argc, char **argv)
{
    const int entries = argc > 1 ? QByteArray(argv[1]).toInt() : 400000;
    QTemporaryDir folder;
    const QString copy = folder.path() + QStringLiteral("/Frestle.app");
    if (!folder.isValid() || !QDir().mkpath(copy + QStringLiteral("/Contents")))
        return 1;
    QByteArray info = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n"
                      "<dict><key>CFBundleIconFile</key><string>frestle1</string>\n";
    const QByteArray value(127, 'v');
    for (int i = 0; i < entries; ++i)
        info += "<key>K" + QByteArray::number(i).rightJustified(7, '0') + "</key><string>" + value + "</string>\n";
    info += "</dict>\n</plist>\n";
    QFile file(copy + QStringLiteral("/Contents/Info.plist"));
    if (!file.open(QIODevice::WriteOnly) || file.write(info) != info.size())
        return 1;
    file.close();

    QElapsedTimer timer;
    timer.start();
    manager::FailureReport failures;
    manager::swapIcon(copy, nullptr, failures);
    const qint64 elapsed = timer.elapsed();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("Info.plist of %.1f MiB: the swap took %lld ms; peak %ld KB\n", info.size() / 1048576.0,
                static_cast<long long>(elapsed), usage.ru_maxrss);
    return 0;
}

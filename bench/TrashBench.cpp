// The helper library's move to the Trash (the four-line script compiled and
// run afresh, the Finder's delete, the answer's text and POSIX path) against
// one bare delete event ("core"/"delo") to the same Finder, waiting for its
// reply, on a private desktop with a home of its own. Each iteration trashes
// a fresh file of a fresh name, made while the clock is stopped.
#include "helpers/TNUtils/RemovalAndTrash.h"

#include "desktop/session/PrivateDesktop.h"
#include "platform/appleevents/AERegistry.h"
#include "platform/appleevents/AESend.h"
#include "platform/appleevents/DescriptorValues.h"
#include "platform/appleevents/FileURLDescriptors.h"
#include "platform/appleevents/ScriptingRegistry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

ProcessSerialNumber finderProcess;
QString documents;
int fileNumber = 0;

QString freshFile()
{
    const QString path = documents + QStringLiteral("/item %1.txt").arg(++fileNumber);
    QFile file(path);
    return file.open(QIODevice::NewOnly) && file.write("x") == 1 ? path : QString();
}

void BM_TrashScriptThroughTheFinder(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        const QString path = freshFile();
        state.ResumeTiming();
        const std::optional<QString> trashed = TNUtils::tnMoveToTrash(path);
        if (!trashed) {
            state.SkipWithError("the move to the Trash failed");
            return;
        }
        benchmark::DoNotOptimize(trashed);
    }
}

void BM_BareDeleteEventToTheFinder(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        AppleEvent event = platform::eventTo(finderProcess, kAECoreSuite, kAEDelete);
        AEPutParamDesc(event, keyDirectObject, platform::fileURLDesc(freshFile()));
        state.ResumeTiming();
        AppleEvent reply;
        if (AESendMessage(event, reply, kAEWaitReply, kAEDefaultTimeout) != noErr ||
            platform::entryOf(reply, keyErrorNumber)) {
            state.SkipWithError("the delete event failed");
            return;
        }
        benchmark::DoNotOptimize(reply);
    }
}

BENCHMARK(BM_TrashScriptThroughTheFinder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareDeleteEventToTheFinder)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    QTemporaryDir home;
    QString error;
    const std::unique_ptr<desktop::PrivateDesktop> desktop =
        home.isValid() ? desktop::PrivateDesktop::start(home.path(), {}, &error) : nullptr;
    if (!desktop) {
        std::fprintf(stderr, "trash_bench: %s\n", qPrintable(error));
        return 1;
    }
    const std::optional<ProcessSerialNumber> finder = desktop::startFinder(&error);
    if (!finder) {
        std::fprintf(stderr, "trash_bench: %s\n", qPrintable(error));
        return 1;
    }
    finderProcess = *finder;
    documents = home.path() + QStringLiteral("/Documents");
    if (!QDir().mkpath(documents)) {
        std::fputs("trash_bench: cannot make the Documents folder\n", stderr);
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

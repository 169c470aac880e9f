// A script that tells an application one thing, compiled and run afresh each
// time (as the helper library runs its scripts), against the bare waiting
// send of the same event to the same process (Echo), on a private desktop of
// their own; the compile of the Trash script alone; and a loop against the
// recursion that did its work before the language had loops.
#include "EchoEvents.h"

#include "desktop/session/PrivateDesktop.h"
#include "platform/applescript/NSAppleScript.h"
#include "platform/applescript/ScriptValue.h"
#include "platform/appleevents/AESend.h"
#include "platform/appleevents/DescriptorValues.h"
#include "platform/launch/ApplicationLaunch.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

ProcessSerialNumber echoProcess;

const QString kTellScript = QStringLiteral("tell application \"Echo\" to «event testecho» \"/Users/me/Frestle.app\"");

void BM_ScriptTellingEcho(benchmark::State &state)
{
    for (auto _ : state) {
        const NSAppleScriptPtr script = NSAppleScript::initWithSource(kTellScript);
        QVariantMap error;
        const NSAppleEventDescriptorPtr result = script->executeAndReturnError(&error);
        if (!result) {
            state.SkipWithError("the script failed");
            return;
        }
        benchmark::DoNotOptimize(result);
    }
}

void BM_BareWaitingSendToEcho(benchmark::State &state)
{
    AppleEvent event = platform::eventTo(echoProcess, kEchoEventClass, kEchoEventID);
    AEPutParamDesc(event, keyDirectObject,
                   platform::applescript::descriptorOf(platform::applescript::Value::fromText(QStringLiteral("/Users/me/Frestle.app"))));
    for (auto _ : state) {
        AppleEvent reply;
        if (AESendMessage(event, reply, kAEWaitReply, kAEDefaultTimeout) != noErr) {
            state.SkipWithError("send failed");
            return;
        }
        benchmark::DoNotOptimize(reply);
    }
}

void BM_CompileTrashScript(benchmark::State &state)
{
    const QString source = QStringLiteral("set x to POSIX file \"/Users/me/it's \\\"q\\\".app\"\n"
                                          "tell application \"Finder\" to set y to delete x\n"
                                          "tell application \"Finder\" to set r to y as text\n"
                                          "POSIX path of r\n");
    for (auto _ : state) {
        const NSAppleScriptPtr script = NSAppleScript::initWithSource(source);
        if (!script->compileAndReturnError(nullptr)) {
            state.SkipWithError("the script does not compile");
            return;
        }
        benchmark::DoNotOptimize(script);
    }
}

// Counting to 300 in a loop, whose every pass also looks at the run's
// time, against the way the language had before it had loops: a handler
// that calls itself 300 deep (a count to 1000 that way already ends in
// "Stack overflow."). Compiled once; run each time.
void countTo300(benchmark::State &state, const QString &source)
{
    const NSAppleScriptPtr script = NSAppleScript::initWithSource(source);
    if (!script->compileAndReturnError(nullptr)) {
        state.SkipWithError("the script does not compile");
        return;
    }
    for (auto _ : state) {
        QVariantMap error;
        const NSAppleEventDescriptorPtr result = script->executeAndReturnError(&error);
        if (!result) {
            state.SkipWithError("the script failed");
            return;
        }
        benchmark::DoNotOptimize(result);
    }
}

void BM_CountTo300WithRepeat(benchmark::State &state)
{
    countTo300(state, QStringLiteral("set n to 0\nrepeat 300 times\nset n to n + 1\nend repeat\nn"));
}

void BM_CountTo300WithRecursion(benchmark::State &state)
{
    countTo300(state, QStringLiteral("on up(n)\nif n = 300 then return n\nreturn up(n + 1)\nend up\nup(0)"));
}

BENCHMARK(BM_ScriptTellingEcho);
BENCHMARK(BM_BareWaitingSendToEcho);
BENCHMARK(BM_CompileTrashScript);
BENCHMARK(BM_CountTo300WithRepeat);
BENCHMARK(BM_CountTo300WithRecursion);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    qputenv("FRESTLE_APPLICATION_PATH", QByteArray(FRESTLE_TEST_APPS_DIR));
    QString error;
    const std::unique_ptr<desktop::PrivateDesktop> desktop = desktop::PrivateDesktop::start({}, {}, &error);
    if (!desktop) {
        std::fprintf(stderr, "script_bench: %s\n", qPrintable(error));
        return 1;
    }
    const platform::LaunchOutcome launched =
        platform::launchApplication(QStringLiteral(FRESTLE_TEST_APPS_DIR "/Echo.app"), platform::LaunchInstance::New);
    const auto echo = launched.application
        ? platform::waitForApplication(launched.application->pid, std::chrono::seconds(10))
        : std::nullopt;
    if (!echo) {
        std::fputs("script_bench: Echo did not start\n", stderr);
        return 1;
    }
    echoProcess = *echo;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

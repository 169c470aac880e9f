// The waiting send of an Apple Event against a bare bus call of the same
// payload to the same process (Echo), both on a private desktop of their own.
// Goal: the waiting send costs at most 1.3 times the bare call.
#include "BareEcho.h"
#include "EchoEvents.h"

#include "desktop/session/PrivateDesktop.h"
#include "platform/appleevents/AEFlatten.h"
#include "platform/appleevents/AESend.h"
#include "platform/launch/ApplicationLaunch.h"
#include "platform/bus/DesktopBus.h"
#include "platform/bus/SerialNumbers.h"

#include <QCoreApplication>
#include <QDBusMessage>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

// Times two ways of asking the Echo process for an answer and waiting for it, once per iteration
// and eleven times per iteration. main starts the private desktop, launches Echo and stores its
// serial number in echoProcess before it runs the benchmarks; both sides read that variable to
// address their messages. Each side builds its message once, ahead of the timed loop, so the
// figures cover the exchange and not the building.
constexpr int kPayloadSize = 256; // a Finder event with its parameters is about this big

ProcessSerialNumber echoProcess;

AppleEvent echoEvent()
{
    // The descriptor takes a copy of the serial number's raw bytes, so echoProcess has to be set
    // before this runs; a later change would not reach an event already built.
    const AEAddressDesc address = {typeProcessSerialNumber,
                                   QByteArray(reinterpret_cast<const char *>(&echoProcess), sizeof echoProcess)};
    AppleEvent event;
    AECreateAppleEvent(kEchoEventClass, kEchoEventID, &address, kAutoGenerateReturnID, kAnyTransactionID, event);
    AEDesc payload;
    AECreateDesc(fourCharCode("rdat"), QByteArray(kPayloadSize, 'x'), payload);
    AEPutParamDesc(event, keyDirectObject, payload);
    return event;
}

void sendEvents(benchmark::State &state, int count)
{
    const AppleEvent event = echoEvent();
    for (auto _ : state) {
        for (int i = 0; i < count; ++i) {
            // A fresh reply for each send, so its construction and destruction count towards the
            // time.
            AppleEvent reply;
            if (AESendMessage(event, reply, kAEWaitReply, kAEDefaultTimeout) != noErr) {
                state.SkipWithError("send failed");
                return;
            }
            benchmark::DoNotOptimize(reply);
        }
    }
}

void bareCalls(benchmark::State &state, int count)
{
    QByteArray flattened;
    AEFlattenDesc(echoEvent(), flattened); // the same number of bytes on the wire
    QDBusConnection bus = platform::desktopBus();
    QDBusMessage call = QDBusMessage::createMethodCall(platform::busNameOfSerialNumber(echoProcess), kBareEchoPath,
                                                       kBareEchoInterface, QStringLiteral("Echo"));
    call << flattened;
    for (auto _ : state) {
        for (int i = 0; i < count; ++i) {
            // Blocks until the answer comes; an error or a timeout comes back as a message of
            // another type, which ends the benchmark below.
            const QDBusMessage answer = bus.call(call);
            if (answer.type() != QDBusMessage::ReplyMessage) {
                state.SkipWithError("bare call failed");
                return;
            }
            benchmark::DoNotOptimize(answer);
        }
    }
}

void BM_WaitingSend(benchmark::State &state) { sendEvents(state, 1); }
void BM_BareCall(benchmark::State &state) { bareCalls(state, 1); }
// One iteration is eleven sends one after another, as many as the round trips of a clone in
// CloneBench.cpp, so divide its time by 11 to compare it with the single send.
void BM_WaitingSendSequenceOf11(benchmark::State &state) { sendEvents(state, 11); }
void BM_BareCallSequenceOf11(benchmark::State &state) { bareCalls(state, 11); }

BENCHMARK(BM_WaitingSend);
BENCHMARK(BM_BareCall);
BENCHMARK(BM_WaitingSendSequenceOf11);
BENCHMARK(BM_BareCallSequenceOf11);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    QString error;
    const std::unique_ptr<desktop::PrivateDesktop> desktop = desktop::PrivateDesktop::start({}, {}, &error);
    if (!desktop) {
        std::fprintf(stderr, "transport_bench: %s\n", qPrintable(error));
        return 1;
    }
    const platform::LaunchOutcome launched =
        platform::launchApplication(QStringLiteral(FRESTLE_ECHO_APP), platform::LaunchInstance::New);
    // Stays empty if the launch gave no application or if Echo is not ready within ten seconds;
    // both end the program with status 1 before anything is measured.
    const auto echo = launched.application
        ? platform::waitForApplication(launched.application->pid, std::chrono::seconds(10))
        : std::nullopt;
    if (!echo) {
        std::fputs("transport_bench: Echo did not start\n", stderr);
        return 1;
    }
    echoProcess = *echo;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

/*
 * Passes signals from the handler to the event loop over a non-blocking pipe. The handler writes a
 * two-byte message, and a notifier on the reading end hands it to the callback outside signal
 * context, where ordinary code may run. The pipe is file-wide because a signal handler is given no
 * object to work with.
 */
#include "desktop/command/SignalWatch.h"

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace desktop {

namespace {

constexpr int kWatchedSignals[] = {SIGINT, SIGTERM, SIGHUP};
int signalPipe[2] = {-1, -1};

// Only what is safe in a signal handler: one write to a pipe.
void onSignal(int signal, siginfo_t *info, void *)
{
    const bool fromProcess = info && (info->si_code == SI_USER || info->si_code == SI_QUEUE);
    const char message[2] = {char(signal), char(fromProcess ? 0 : 1)};
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], message, sizeof message);
}

} // namespace

SignalWatch::SignalWatch(Handler handler)
    : m_handler(std::move(handler))
{
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_notifier = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] {
        char message[2];
        // One activation may stand for several signals, so the pipe is read until it is empty;
        // being non-blocking, it then ends the loop instead of hanging.
        while (::read(signalPipe[0], message, sizeof message) == sizeof message)
            m_handler(message[0], message[1] != 0);
    });
    struct sigaction action = {};
    action.sa_sigaction = onSignal;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (const int signal : kWatchedSignals)
        ::sigaction(signal, &action, nullptr);
}

SignalWatch::~SignalWatch()
{
    // Default actions come back before the pipe closes, so no late signal is written to a closed
    // descriptor.
    for (const int signal : kWatchedSignals)
        ::signal(signal, SIG_DFL);
    m_notifier.reset();
    for (int &fd : signalPipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

} // namespace desktop

#pragma once
// The signals that end a `desktop run` (SIGINT, SIGTERM, SIGHUP), turned
// into calls on the event loop, so that the desktop can be ended cleanly
// instead of leaving its applications, bus and runtime folder behind.

#include <QObject>
#include <QSocketNotifier>

#include <functional>
#include <memory>

namespace desktop {

class SignalWatch
{
public:
    // fromTerminal: the terminal sent it to the whole foreground group (so
    // the command running inside got it too), not a process to us alone.
    using Handler = std::function<void(int signal, bool fromTerminal)>;

    // Watches until destroyed; one watch at a time.
    explicit SignalWatch(Handler handler);
    ~SignalWatch();

    SignalWatch(const SignalWatch &) = delete;
    SignalWatch &operator=(const SignalWatch &) = delete;

private:
    Handler m_handler;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace desktop

#pragma once
// What a user would notice of an application's failures: beeps and system-log
// lines. Tests install an observer to see the exact sequence.

#include <QString>

#include <functional>

namespace platform {

struct SystemNotice {
    enum class Kind { Beep, LogLine };
    Kind kind;
    QString text; // the log line; empty for a beep

    friend bool operator==(const SystemNotice &, const SystemNotice &) = default;
};

using SystemObserver = std::function<void(const SystemNotice &)>;

// Replaces the observer (an empty function removes it). Main thread only.
void setSystemObserver(SystemObserver observer);

// Called by the log and the beep after they did their real work.
void notifySystemObserver(const SystemNotice &notice);

} // namespace platform

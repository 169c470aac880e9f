#pragma once
// Records what the code under test lets the user notice, the beeps and the
// system log's lines, for as long as it lives, so that tests can compare
// them exactly.

#include "platform/foundation/SystemObserver.h"

#include <QList>
#include <QStringList>

namespace platform::testing {

class NoticeRecorder
{
public:
    NoticeRecorder()
    {
        setSystemObserver([this](const SystemNotice &notice) { notices.append(notice); });
    }
    ~NoticeRecorder() { setSystemObserver({}); }

    NoticeRecorder(const NoticeRecorder &) = delete;
    NoticeRecorder &operator=(const NoticeRecorder &) = delete;

    // The log lines alone, in order.
    QStringList logLines() const
    {
        QStringList lines;
        for (const SystemNotice &notice : notices) {
            if (notice.kind == SystemNotice::Kind::LogLine)
                lines.append(notice.text);
        }
        return lines;
    }

    QList<SystemNotice> notices;
};

} // namespace platform::testing

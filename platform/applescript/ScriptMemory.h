#pragma once
// What one run of a script holds at once. Its texts, lists, records and
// descriptors together stay within a bound, so that a script that builds
// too much fails with "Out of memory." (-108) instead of taking the
// machine's memory. Values are shared and immutable, so the account keeps a
// reference to each piece of storage it counts: one that only the account
// still holds is garbage, and is let go when room is needed or the count
// has doubled since the last look.

#include "platform/applescript/ScriptValue.h"

#include <QHash>

#include <memory>

namespace platform::applescript {

// Four of the largest texts at once (128 MiB each).
constexpr qsizetype kMaxScriptMemory = 4 * kMaxTextLength * qsizetype(sizeof(char16_t));

class ScriptMemory
{
public:
    explicit ScriptMemory(qsizetype limit = kMaxScriptMemory)
        : m_limit(limit)
    {
    }

    // Whether bytes more fit beside what the run holds; garbage is let go
    // first when they would not.
    bool reserve(qsizetype bytes);

    // Counts the value's storage, and that of the values inside it, unless
    // already counted; false when the run then holds more than its bound.
    bool hold(const Value &value);

    // The bytes counted, garbage not yet let go included.
    qsizetype held() const { return m_held; }

private:
    struct Piece {
        QString text;
        QByteArray bytes;
        std::shared_ptr<const void> shared;
        qsizetype size = 0;

        bool isGarbage() const;
    };

    bool count(const void *key, Piece piece);
    void collect();

    // Garbage is looked for once this much is counted.
    static constexpr qsizetype kMinCollectAt = qsizetype(64) << 20;

    qsizetype m_limit;
    qsizetype m_held = 0;
    qsizetype m_collectAt = kMinCollectAt;
    QHash<const void *, Piece> m_pieces;
};

} // namespace platform::applescript

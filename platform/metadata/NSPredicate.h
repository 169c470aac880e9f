#pragma once
// Predicates from a format string, for the metadata query. The parser reads
// one family of the Mac's predicate formats: comparisons for equality ("=" or
// "==") joined by AND ("&&"), optionally in parentheses, whose sides are a key
// (a bare name or %K) and a value (a quoted string or %@); %K and %@ take the
// arguments in order. Anything else (OR, NOT, other operators, modifiers,
// numbers, other placeholders) is refused with a reason, never guessed.

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <optional>

namespace platform {

// "the value under keyPath equals value"
struct PredicateComparison {
    QString keyPath;
    QVariant value;

    friend bool operator==(const PredicateComparison &, const PredicateComparison &) = default;
};

} // namespace platform

class NSPredicate {
public:
    // None when the format does not parse; the reason goes to the system log.
    static std::optional<NSPredicate> predicateWithFormat(const QString &format,
                                                          const QVariantList &arguments);

    explicit NSPredicate(QList<platform::PredicateComparison> comparisons);

    // The predicate holds when every comparison holds.
    const QList<platform::PredicateComparison> &comparisons() const { return m_comparisons; }

private:
    QList<platform::PredicateComparison> m_comparisons;
};

namespace platform {

struct PredicateParseResult {
    std::optional<NSPredicate> predicate;
    QString error; // why there is none, with the position in the format
};

PredicateParseResult parsePredicateFormat(const QString &format, const QVariantList &arguments);

} // namespace platform

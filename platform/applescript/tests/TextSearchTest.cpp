// "contains" between texts: the same answers as QString's search without
// regard to case, and an answer in time whatever the texts hold.
#include "platform/applescript/TextSearch.h"

#include <QRandomGenerator>
#include <QString>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace {

using platform::applescript::containsWithoutCase;

TEST(TextSearch, AnswersAsTheSearchWithoutRegardToCaseDoes)
{
    // Letters with other cases, in and out of the basic plane, a lone
    // surrogate, and few of them, so that near-matches abound.
    const QString letters = QStringLiteral("aAbBéÉß") + QString::fromUcs4(U"\U00010400\U00010428") + QChar(0xD801);
    QRandomGenerator random(20);
    const auto randomText = [&](int longest) {
        QString text;
        for (int i = int(random.bounded(longest + 1)); i > 0; --i)
            text += letters.at(random.bounded(letters.size()));
        return text;
    };
    int found = 0;
    for (int i = 0; i < 20000; ++i) {
        const QString text = randomText(40);
        // Every other part is taken from the text, case turned over.
        QString part = randomText(6);
        if (i % 2 == 0 && !text.isEmpty()) {
            const qsizetype from = random.bounded(text.size());
            part = text.mid(from, random.bounded(8)).toUpper();
        }
        // Half a character is looked for as folded with its other half
        // here, and alone by QString; nothing looks for half a character.
        if (!part.isEmpty() && part.front().isLowSurrogate())
            continue;
        const bool expected = text.contains(part, Qt::CaseInsensitive);
        ASSERT_EQ(containsWithoutCase(text, part), expected) << text.toStdString() << " / " << part.toStdString();
        found += expected;
    }
    EXPECT_GT(found, 5000); // both answers were asked for often
    EXPECT_LT(found, 15000);
}

TEST(TextSearch, AHostileTextAndPartAreAnsweredWithoutComparingEveryPlace)
{
    // 16 Mi "a"s and a part of 64 Ki "a"s after a "b": compared place by
    // place from the end, as the library does, this takes hours.
    const QString text(16 << 20, u'a');
    const QString part = u'b' + QString(64 << 10, u'a');
    std::promise<std::pair<bool, bool>> answers;
    std::future<std::pair<bool, bool>> answered = answers.get_future();
    // The texts are the thread's own: it may outlive a test that gave up.
    std::thread([text, part, promise = std::move(answers)]() mutable {
        promise.set_value({containsWithoutCase(text, part), containsWithoutCase(text + part.toUpper(), part)});
    }).detach();
    // A search that never ends fails here instead of holding the run.
    ASSERT_EQ(answered.wait_for(std::chrono::minutes(2)), std::future_status::ready) << "the search did not end";
    const auto [absent, atTheEnd] = answered.get();
    EXPECT_FALSE(absent);
    EXPECT_TRUE(atTheEnd);
}

} // namespace

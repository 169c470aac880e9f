/*
 * Checks how an array controller sorts its content, follows a bound model, keeps its selection,
 * and feeds a table model. Small key-value rows with a name and a rank stand for the content, and
 * the tests compare the names in arranged order. The bound test drives the controller through the
 * model's change notice alone.
 */
#include "platform/appkit/NSArrayController.h"

#include "platform/appkit/NSValueTransformer.h"
#include "platform/appkit/TableColumnBinding.h"

#include <gtest/gtest.h>

namespace {

// A row equals any other with the same name, whatever its rank. The selection test needs this: it
// replaces the rows by new objects and expects the equal one to stay selected.
class Row final : public NSKeyValueCoding
{
public:
    Row(QString name, QVariant rank) : m_name(std::move(name)), m_rank(std::move(rank)) {}
    QVariant valueForKey(const QString &key) const override
    {
        if (key == QLatin1String("name"))
            return m_name;
        if (key == QLatin1String("rank"))
            return m_rank;
        return {};
    }
    bool isEqual(const NSKeyValueCoding &other) const override
    {
        return other.valueForKey(QStringLiteral("name")) == m_name;
    }

private:
    QString m_name;
    QVariant m_rank;
};

// Without a rank the row holds an invalid QVariant, which the sorting test uses as the absent
// value.
NSKeyValueCodingRef row(const char *name, QVariant rank = {})
{
    return std::make_shared<Row>(QString::fromUtf8(name), std::move(rank));
}

QStringList names(const NSKeyValueCodingList &rows)
{
    QStringList result;
    for (const auto &object : rows)
        result.append(object->valueForKey(QStringLiteral("name")).toString());
    return result;
}

class Model : public NSKeyValueObserving
{
public:
    // The notice goes out after the rows are stored, so an observer that calls rows() from it
    // reads the new ones.
    void setRows(NSKeyValueCodingList rows)
    {
        m_rows = std::move(rows);
        didChangeValueForKey(QStringLiteral("rows"));
    }
    NSKeyValueCodingList rows() const { return m_rows; }

private:
    NSKeyValueCodingList m_rows;
};

struct SortCase {
    const char *what;
    QList<NSSortDescriptor> descriptors;
    QStringList expected;
};

TEST(ArrayController, ArrangesBySortDescriptorsInOrder)
{
    // Ranks are strings, so "9" sorts above "10". Two rows share each rank, and "c" has none,
    // which leaves ties for a second descriptor or for the content's order to settle.
    const NSKeyValueCodingList content = {row("b", QStringLiteral("9")), row("A", QStringLiteral("10")),
                                          row("a", QStringLiteral("9")), row("c"), row("B", QStringLiteral("10"))};
    // In the first case descending rank gives b and a (9), then A and B (10), then c; the name
    // descriptor turns the first pair into a, b. In the second case there is no such descriptor,
    // so b stays before a as in the content.
    const QList<SortCase> cases = {
        {"plain string order, not numeric: 9 before 10 descending",
         {NSSortDescriptor(QStringLiteral("rank"), false),
          NSSortDescriptor(QStringLiteral("name"), true, NSSortComparison::CaseInsensitiveCompare)},
         {"a", "b", "A", "B", "c"}},
        {"an absent value comes first ascending",
         {NSSortDescriptor(QStringLiteral("rank"), true)},
         {"c", "A", "B", "b", "a"}},
        {"case-sensitive compare puts capitals first",
         {NSSortDescriptor(QStringLiteral("name"), true)},
         {"A", "B", "a", "b", "c"}},
        {"no descriptors keep the content's order", {}, {"b", "A", "a", "c", "B"}},
    };
    for (const SortCase &sortCase : cases) {
        NSArrayController controller;
        controller.setContent(content);
        controller.setSortDescriptors(sortCase.descriptors);
        EXPECT_EQ(names(controller.arrangedObjects()), sortCase.expected) << sortCase.what;
    }
}

TEST(ArrayController, BoundContentFollowsTheModelAndKeepsEqualSelectedObjects)
{
    Model model;
    model.setRows({row("x"), row("y")});
    NSArrayController controller;
    controller.setSortDescriptors({NSSortDescriptor(QStringLiteral("name"), false)});
    int arrangedChanges = 0;
    // Observing starts before the binding, so the binding itself is counted as the first change.
    // The counter's address serves as the observer's identity.
    controller.addObserver(&arrangedChanges, QStringLiteral("arrangedObjects"), [&] { ++arrangedChanges; });
    controller.bindContent(&model, QStringLiteral("rows"), [&] { return model.rows(); });
    EXPECT_EQ(names(controller.arrangedObjects()), QStringList({"y", "x"}));

    // Descending order is y, x, so index 1 is x. Index 7 lies beyond the two rows and must be
    // dropped.
    controller.setSelectionIndexes({1, 7});
    EXPECT_EQ(names(controller.selectedObjects()), QStringList({"x"}));

    // New objects, one equal to the selected one: it stays selected at its new place.
    model.setRows({row("x"), row("z"), row("a")});
    EXPECT_EQ(names(controller.arrangedObjects()), QStringList({"z", "x", "a"}));
    EXPECT_EQ(controller.selectionIndexes(), QList<qsizetype>({1}));

    model.setRows({row("q")});
    EXPECT_TRUE(controller.selectedObjects().isEmpty());
    // One change for the binding and one for each of the two setRows() calls since; setting the
    // selection adds none.
    EXPECT_EQ(arrangedChanges, 3);

    // After unbinding, the last content stays and the model's changes no longer arrive.
    controller.unbindContent();
    model.setRows({});
    EXPECT_EQ(names(controller.arrangedObjects()), QStringList({"q"}));
}

class YesNo final : public NSValueTransformer
{
public:
    QMetaType transformedValueClass() const override { return QMetaType::fromType<QString>(); }
    bool allowsReverseTransformation() const override { return false; }
    QVariant transformedValue(const QVariant &value) const override
    {
        return value.toBool() ? QStringLiteral("on") : QStringLiteral("off");
    }
};

TEST(ArrayController, TableModelShowsTransformedValuesAndSortsByClickedColumn)
{
    // The second column names its transformer, so it is registered before the model is built.
    NSValueTransformer::setValueTransformer(std::make_shared<YesNo>(), QStringLiteral("YesNo"));
    NSArrayController controller;
    controller.setContent({row("b", true), row("a", false)});
    platform::ArrayControllerTableModel model(
        controller, {{QStringLiteral("Name"), QStringLiteral("name")},
                     {QStringLiteral("Flag"), QStringLiteral("rank"), QStringLiteral("YesNo")}});
    ASSERT_EQ(model.rowCount(), 2);
    // Nothing is sorted yet: row 0 is still b, whose true shows as "on".
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), QStringLiteral("on"));
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Flag"));

    controller.setSortDescriptors({NSSortDescriptor(QStringLiteral("rank"), true)});
    // Sorting by column 0 puts its key in front and keeps the earlier rank descriptor as the
    // second. Row 0 becomes a, whose false shows as "off".
    model.sort(0, Qt::AscendingOrder);
    EXPECT_EQ(controller.sortDescriptors(),
              QList<NSSortDescriptor>({NSSortDescriptor(QStringLiteral("name"), true),
                                       NSSortDescriptor(QStringLiteral("rank"), true)}));
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), QStringLiteral("a"));
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), QStringLiteral("off"));
    // The registry outlives this test, so the name is taken out again; a null transformer removes
    // it.
    NSValueTransformer::setValueTransformer(nullptr, QStringLiteral("YesNo"));
    EXPECT_FALSE(NSValueTransformer::valueTransformerForName(QStringLiteral("YesNo")));
}

} // namespace

// The stepped list model turns its rows into any new list of ids: checked by
// QAbstractItemModelTester, by the final rows against the target, by the rows
// it keeps (never removed and inserted again) and by the roles it reports
// changed. A table of named cases, then every ordering of every subset of
// four ids into every other.

#include "app/components/SteppedListModel.h"

#include <QAbstractItemModelTester>
#include <QPersistentModelIndex>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

using namespace quorvel;

namespace {

enum Role { IdRole = Qt::UserRole + 1, TextRole };

// The row type the model is instantiated with. The id says which row is which; the text may change
// while the row stays the same one.
struct TestRow
{
    QString key;
    QString text;

    QString id() const { return key; }
    QVariant value(int role) const
    {
        switch (role) {
        case IdRole:
            return key;
        case TextRole:
            return text;
        default:
            return {};
        }
    }
};

// Makes applyRows callable from the tests through the using-declaration and hands the base the two
// roles of TestRow.
class TestListModel : public SteppedListModel<TestRow>
{
public:
    TestListModel()
        : SteppedListModel(IdRole, TextRole, nullptr)
    {
    }
    using SteppedListModel::applyRows;
};

// Rows for the ids of `ids` (one letter each), every text `text`.
QList<TestRow> rowsOf(const QString &ids, const QString &text)
{
    QList<TestRow> rows;
    for (const QChar id : ids)
        rows.append({QString(id), text});
    return rows;
}

// Reads the ids through data(), as a view would; with one letter per id, the character at position
// n belongs to row n.
QString idsOf(const TestListModel &model)
{
    QString ids;
    for (int row = 0; row < model.rowCount(); ++row)
        ids += model.data(model.index(row), IdRole).toString();
    return ids;
}

// Applies `to` over `from` and checks every promise of the model; a failing
// check names the case by its two lists.
void expectSteps(const QString &from, const QString &to)
{
    SCOPED_TRACE(("\"" + from + "\" -> \"" + to + "\"").toStdString());
    TestListModel model;
    // The first fill comes before the tester and the connections below, so its inserts are not
    // counted.
    model.applyRows(rowsOf(from, QStringLiteral("old")));
    ASSERT_EQ(idsOf(model), from);
    // In Fatal mode an inconsistent signal or row count aborts the run at the spot instead of
    // recording a test failure.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);

    // True when no letter repeats within its own list; a letter found in both lists is fine, and
    // an empty list counts as unique.
    const bool unique = std::all_of(from.begin(), from.end(), [&](QChar id) { return from.count(id) == 1; })
        && std::all_of(to.begin(), to.end(), [&](QChar id) { return to.count(id) == 1; });
    // A persistent index follows its row through moves and turns invalid once the row is removed,
    // even if the same id is inserted again later. That is how a kept row is told from a replaced
    // one.
    std::map<QString, QPersistentModelIndex> kept;
    for (int row = 0; row < model.rowCount(); ++row)
        kept.emplace(from.mid(row, 1), QPersistentModelIndex(model.index(row)));
    int inserted = 0;
    int removed = 0;
    std::map<QString, QList<int>> changedRoles;
    // Ranges include both ends: first 1 and last 3 are three rows.
    QObject::connect(&model, &QAbstractItemModel::rowsInserted,
                     [&](const QModelIndex &, int first, int last) { inserted += last - first + 1; });
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved,
                     [&](const QModelIndex &, int first, int last) { removed += last - first + 1; });
    QObject::connect(&model, &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex &first, const QModelIndex &last, const QList<int> &roles) {
                         // The id is looked up while the signal is delivered, so later moves do
                         // not matter. Roles are appended, so a row reported twice ends up with
                         // two entries.
                         for (int row = first.row(); row <= last.row(); ++row)
                             changedRoles[model.data(model.index(row), IdRole).toString()] += roles;
                     });
    QObject::connect(&model, &QAbstractItemModel::modelAboutToBeReset, [] { ADD_FAILURE() << "a reset"; });
    QObject::connect(&model, &QAbstractItemModel::layoutAboutToBeChanged, [] { ADD_FAILURE() << "a relayout"; });

    model.applyRows(rowsOf(to, QStringLiteral("new")));

    EXPECT_EQ(idsOf(model), to);
    for (int row = 0; row < model.rowCount(); ++row)
        EXPECT_EQ(model.data(model.index(row), TextRole).toString(), QStringLiteral("new")) << row;
    // With duplicates it is open which of the equal rows is kept, so only the final rows, the
    // tester and the ban on resets and relayouts apply.
    if (!unique)
        return;
    int keptCount = 0;
    for (const auto &[id, index] : kept) {
        if (!to.contains(id))
            continue;
        ++keptCount;
        ASSERT_TRUE(index.isValid()) << "the row of " << id.toStdString() << " was removed";
        EXPECT_EQ(index.data(IdRole).toString(), id) << "a kept row follows its item";
        // Each text went from "old" to "new" under an unchanged id, so a kept row must report
        // TextRole exactly once and nothing else. A row never reported gets an empty list here and
        // fails.
        EXPECT_EQ(changedRoles[id], QList<int>{TextRole}) << id.toStdString();
    }
    // No row may be inserted or removed needlessly. From "abcdef" to "gecaxb", a, b, c and e are
    // kept, which leaves two inserts (g, x) and two removals (d, f).
    EXPECT_EQ(inserted, to.size() - keptCount);
    EXPECT_EQ(removed, from.size() - keptCount);
}

// Every ordering of every subset of `ids`, the empty list too.
QStringList orderingsOf(const QString &ids)
{
    QStringList orderings{QString()};
    for (qsizetype size = 1; size <= ids.size(); ++size) {
        // Loops over a copy, because the body appends to orderings and would otherwise invalidate
        // the iteration.
        for (const QString &shorter : QStringList(orderings)) {
            // Extends only the orderings of the previous size; extending the shorter ones again
            // would add duplicates. At size 2, "a" gives "ab", "ac" and "ad".
            if (shorter.size() != size - 1)
                continue;
            for (const QChar id : ids) {
                if (!shorter.contains(id))
                    orderings.append(shorter + id);
            }
        }
    }
    return orderings;
}

TEST(SteppedListModelTest, TurnsItsRowsIntoTheTargetList)
{
    const struct
    {
        const char *name;
        const char *from;
        const char *to;
    } cases[] = {
        {"empty to empty", "", ""},
        {"empty to full", "", "abcde"},
        {"full to empty", "abcde", ""},
        {"same ids, new values", "abc", "abc"},
        {"insert at the front", "bc", "abc"},
        {"insert in the middle", "ac", "abc"},
        {"insert at the end", "ab", "abc"},
        {"inserts in runs", "ad", "abcdef"},
        {"remove from the front", "abc", "bc"},
        {"removes in runs", "abcdefg", "adg"},
        {"remove all but the last", "abcd", "d"},
        {"move the last to the front", "abcd", "dabc"},
        {"move the first to the end", "abcd", "bcda"},
        {"swap two", "abcd", "adcb"},
        {"reverse", "abcdef", "fedcba"},
        {"remove, insert and move", "abcdef", "gecaxb"},
        {"replace every row", "abc", "xyz"},
        {"a duplicate comes", "ab", "aab"},
        {"a duplicate goes", "aab", "ab"},
        {"duplicates shrink to one", "aaa", "a"},
        {"duplicates move", "abab", "bbaa"},
    };
    for (const auto &step : cases) {
        SCOPED_TRACE(step.name);
        expectSteps(QString::fromLatin1(step.from), QString::fromLatin1(step.to));
    }
}

TEST(SteppedListModelTest, TurnsEveryOrderingOfFourIdsIntoEveryOther)
{
    const QStringList orderings = orderingsOf(QStringLiteral("abcd"));
    // Orderings of zero to four ids: 1, 4, 4*3, 4*3*2 and 4*3*2*1, together 65, so the loops below
    // check 65 * 65 = 4225 pairs.
    ASSERT_EQ(orderings.size(), 1 + 4 + 12 + 24 + 24);
    for (const QString &from : orderings) {
        for (const QString &to : orderings)
            expectSteps(from, to);
    }
}

} // namespace

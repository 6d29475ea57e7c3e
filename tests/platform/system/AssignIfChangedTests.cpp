/*
 * Pins down what assignIfChanged promises: it stores the new value only when that differs from the
 * field, and its result tells whether it did. Optional text, doubles and a list offered as an
 * rvalue each stress a different side of the comparison.
 */
#include "platform/system/AssignIfChanged.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <limits>
#include <optional>

using namespace quorvel;

TEST(AssignIfChanged, StoresOnlyADifferentValue)
{
    struct Case
    {
        std::optional<QString> field;
        std::optional<QString> value;
        bool changed;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, false},
        {std::nullopt, QString(), true}, // an empty text is a value, unlike none
        {QString(), std::nullopt, true},
        {QStringLiteral("a"), QStringLiteral("a"), false},
        {QStringLiteral("a"), QStringLiteral("A"), true},
    };
    for (const Case &c : cases) {
        // The table is const and the call writes to its field, so each case works on a copy.
        std::optional<QString> field = c.field;
        EXPECT_EQ(assignIfChanged(field, c.value), c.changed) << c.field.value_or("<none>").toStdString();
        EXPECT_EQ(field, c.value);
    }
}

TEST(AssignIfChanged, ComparesFloatingPointExactly)
{
    // In doubles 0.1 + 0.2 gives 0.30000000000000004, so a comparison with a tolerance would
    // report no change and keep the old value.
    double field = 0.1 + 0.2;
    EXPECT_TRUE(assignIfChanged(field, 0.3));
    EXPECT_EQ(field, 0.3);
    // NaN never equals itself: every assignment of it counts as a change.
    EXPECT_TRUE(assignIfChanged(field, std::numeric_limits<double>::quiet_NaN()));
    EXPECT_TRUE(assignIfChanged(field, std::numeric_limits<double>::quiet_NaN()));
}

TEST(AssignIfChanged, LeavesAnEqualValueItWasGivenToMoveUntouched)
{
    QStringList field{QStringLiteral("a")};
    QStringList same{QStringLiteral("a")};
    // std::move is only a cast; the list is emptied only if the callee really moves from it.
    EXPECT_FALSE(assignIfChanged(field, std::move(same)));
    EXPECT_EQ(same, QStringList{QStringLiteral("a")}); // not moved from when equal
}

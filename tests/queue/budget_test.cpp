// The reason a spent budget gives, from the limits and what was spent.
#include "queue/budget.h"

#include <gtest/gtest.h>

TEST(BudgetReason, TheDailyBudgetIsToldFirstAndAMonthlyOneAfterIt)
{
    const struct
    {
        BudgetLimits limits;
        double today;
        double month;
        const char *reason; // nullptr: not spent
    } cases[] = {
        {{5, 0}, 5.02, 9, "The daily budget of 5.00 is spent (5.02 so far)"},
        {{5, 0}, 4.99, 100, nullptr},
        {{0, 50}, 1, 50, "The monthly budget of 50.00 is spent (50.00 so far)"},
        {{5, 50}, 5, 60, "The daily budget of 5.00 is spent (5.00 so far)"},
        {{0, 0}, 100, 100, nullptr},
        {{0.3, 0}, 0.1 + 0.2, 0, "The daily budget of 0.30 is spent (0.30 so far)"}, // a sum of 6-decimal costs
    };
    for (const auto &c : cases) {
        const std::optional<QString> reason = budgetSpentReason(c.limits, c.today, c.month);
        EXPECT_EQ(reason.value_or(QString()), c.reason ? QString::fromUtf8(c.reason) : QString()) << c.today;
    }
}

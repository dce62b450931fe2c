// FormatCount: thousands separators of the given locale, no decimals.
#include "config/formatcount.h"

#include <gtest/gtest.h>

namespace {

// Runs a table of counts through FormatCount and compares the text: 1234567 becomes 1,234,567 in
// US English and 1.234.567 in German, while 999 gains no separator. QLocale::c() omits group
// separators by default, so its row demands that 12345 is grouped there too.
TEST(FormatCount, GroupsThousandsByLocale)
{
    const struct
    {
        qint64 count;
        QLocale locale;
        QString text;
    } cases[] = {
        {0, QLocale(QLocale::English, QLocale::UnitedStates), QStringLiteral("0")},
        {999, QLocale(QLocale::English, QLocale::UnitedStates), QStringLiteral("999")},
        {12345, QLocale(QLocale::English, QLocale::UnitedStates), QStringLiteral("12,345")},
        {1234567, QLocale(QLocale::English, QLocale::UnitedStates), QStringLiteral("1,234,567")},
        {1234567, QLocale(QLocale::German, QLocale::Germany), QStringLiteral("1.234.567")},
        {12345, QLocale::c(), QStringLiteral("12,345")},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(FormatCount(c.count, c.locale), c.text) << c.count;
    }
}

} // namespace

// The one rule for blank text: blanks and control characters are blank, other spaces are text.
#include "config/blanktext.h"

#include <gtest/gtest.h>

namespace {

TEST(BlankText, ControlsAndBlanksAreBlankOtherSpacesAreText)
{
    const struct
    {
        QString text;
        bool blank;
        QString trimmed;
    } cases[] = {
        {QString(), true, QString()},
        {QStringLiteral(" \t\r\n"), true, QString()},
        {QString(QChar(1)) + QStringLiteral(" a b ") + QChar(31), false, QStringLiteral("a b")},
        {QString(QChar(0xA0)), false, QString(QChar(0xA0))},
        {QStringLiteral("\u3000x\u3000"), false, QStringLiteral("\u3000x\u3000")},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(isBlankText(c.text), c.blank) << c.text.toStdString();
        EXPECT_EQ(trimControls(c.text), c.trimmed) << c.text.toStdString();
    }
}

} // namespace

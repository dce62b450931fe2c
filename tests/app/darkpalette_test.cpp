// The window under a dark desktop theme: its pictures and links stay readable on the dark colours.
#include "windows/translateform.h"
#include "tests/app/appfixture.h"
#include "ui/hometab.h"

#include <cmath>
#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QPalette>
#include <QPushButton>
#include <QToolButton>

namespace {

// Relative luminance, from 0 for black to 1 for white; the three weights add up to 1. The window
// grey used below, 0x2b in each channel, is 43/255 = 0.169 and comes out at about 0.024.
double luminance(const QColor &colour)
{
    // Undoes the sRGB curve, so that the channels can be added as amounts of light. The darkest
    // values, up to 10 of 255, lie on its straight part.
    const auto channel = [](double value) {
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

// The contrast ratio of two colours as the web's accessibility guidelines count it (1 to 21).
double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    // Taking the larger luminance on top makes the order of the arguments irrelevant. The 0.05
    // keeps black from dividing by zero and sets the upper end: white on black is 1.05 / 0.05 =
    // 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The picture's ink: the average colour of its pixels, each weighted by how opaque it is.
QColor ink(const QIcon &icon)
{
    // An icon may give a smaller pixmap than asked for, so the loops use the image's own size. An
    // icon without a picture gives an empty image and the loops do not run.
    const QImage image = icon.pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
    double red = 0;
    double green = 0;
    double blue = 0;
    double weight = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Transparent pixels add nothing and soft edges add little. One opaque white pixel and
            // one half-transparent black one give 1 / 1.5, a light grey of about 0.67.
            red += pixel.redF() * pixel.alphaF();
            green += pixel.greenF() * pixel.alphaF();
            blue += pixel.blueF() * pixel.alphaF();
            weight += pixel.alphaF();
        }
    }
    // Nothing opaque at all gives an invalid colour instead of a division by zero; callers must
    // check isValid().
    return weight == 0 ? QColor() : QColor::fromRgbF(float(red / weight), float(green / weight), float(blue / weight));
}

// Puts a dark palette on the whole application for the length of one test. The tests create their
// windows after SetUp(), so pictures and links that depend on the palette meet the dark one from
// the beginning.
class DarkPaletteTest : public AppFormTest
{
protected:
    void SetUp() override
    {
        AppFormTest::SetUp();
        // The palette belongs to the application, not to a window, so it is kept here and put back
        // in TearDown(); otherwise later tests in the same process would run dark.
        m_saved = QApplication::palette();
        QPalette dark;
        dark.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
        dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
        dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
        dark.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
        dark.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
        dark.setColor(QPalette::ButtonText, QColor(0xee, 0xee, 0xee));
        dark.setColor(QPalette::Link, QColor(0x8a, 0xb4, 0xf8));
        dark.setColor(QPalette::Highlight, QColor(0x3d, 0x6e, 0xb5));
        QApplication::setPalette(dark);
    }
    void TearDown() override
    {
        QApplication::setPalette(m_saved);
        AppFormTest::TearDown();
    }

    QPalette m_saved;
};

TEST_F(DarkPaletteTest, PicturesStandOutFromTheDarkWindow)
{
    auto form = start();
    const QColor window = QApplication::palette().color(QPalette::Window);
    const struct
    {
        const char *name;
        QIcon icon;
    } pictures[] = {
        {"ButtonUp", find<QToolButton>(form.get(), "ButtonUp")->icon()},
        {"ButtonDown", find<QToolButton>(form.get(), "ButtonDown")->icon()},
        {"ButtonTop", find<QToolButton>(form.get(), "ButtonTop")->icon()},
        {"ButtonBottom", find<QToolButton>(form.get(), "ButtonBottom")->icon()},
        {"ButtonReadURL", find<QPushButton>(form.get(), "ButtonReadURL")->icon()},
        {"Help2", find<QAction>(form.get(), "Help2")->icon()},
        {"About1", find<QAction>(form.get(), "About1")->icon()},
    };
    for (const auto &picture : pictures) {
        const QColor colour = ink(picture.icon);
        // An invalid colour would be measured as black and fail as poor contrast, about 1.5
        // against this window. This check reports the empty picture as such.
        ASSERT_TRUE(colour.isValid()) << picture.name;
        // The guidelines ask 3 to 1 for graphics. Against a window luminance of 0.024 the ink
        // needs about 3 * 0.074 - 0.05 = 0.17.
        EXPECT_GE(contrast(colour, window), 3.0) << picture.name << " drawn in " << colour.name().toStdString();
    }
}

TEST_F(DarkPaletteTest, TheLanguageWindowsLinkTakesThePalettesLinkColour)
{
    TTranslateForm form([](const QString &) {}, m_folder.path(), QString::fromUtf8(PW_PROGRAM_FILE));
    form.show();
    // The label is looked up as a plain QWidget and its colour read through foregroundRole(), so
    // the test holds whichever palette role the label draws with.
    QWidget *link = find<QWidget>(&form, "Label3");
    const QColor expected = QApplication::palette().color(QPalette::Link);
    EXPECT_EQ(link->palette().color(link->foregroundRole()), expected);
    // Text needs 4.5 to 1, more than pictures. The link colour set above reaches about 6.7 on the
    // window colour.
    EXPECT_GE(contrast(expected, link->palette().color(QPalette::Window)), 4.5);

    // What is drawn: the text's darkest-to-lightest pixels reach the link colour.
    const QImage drawn = link->grab().toImage();
    bool found = false;
    for (int y = 0; y < drawn.height() && !found; ++y) {
        for (int x = 0; x < drawn.width() && !found; ++x) {
            const QColor pixel = drawn.pixelColor(x, y);
            // Smoothed edges mix the link colour with the background, so a pixel counts when its
            // three channel differences add up to less than 24. The background itself differs by
            // 95 + 137 + 205 = 437 and cannot pass for the link.
            found = std::abs(pixel.red() - expected.red()) + std::abs(pixel.green() - expected.green()) +
                        std::abs(pixel.blue() - expected.blue()) <
                    24;
        }
    }
    EXPECT_TRUE(found);
}

} // namespace

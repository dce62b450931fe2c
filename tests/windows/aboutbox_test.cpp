// The about box: its texts, the rain drawn on its image, the Info menu's licence text, the hidden
// picture's slide and dragging the window.
#include "platform/editor.h"
#include "tests/support/testsupport.h"
#include "ui/dialogs.h"
#include "windows/aboutbox.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

using testsupport::child;
using testsupport::TempFolder;

// The tests expect the window's texts to be made from these values: the second gives "About
// Promptwright", and with the fourth it gives "Promptwright 1.3".
AppIdentity aboutBoxIdentity()
{
    return {QStringLiteral("BRALMEN"), QStringLiteral("Promptwright"), QStringLiteral("BRALMEN - Promptwright"),
            QStringLiteral("1.3")};
}

class AboutBoxTest : public ::testing::Test
{
protected:
    void SetUp() override { Dialogs::clearShownDialogs(); }
    void TearDown() override
    {
        // The hook may still refer to a list local to the test that has just ended, so it is
        // removed here, even after an early failure.
        setTextEditorHook({});
        Dialogs::clearShownDialogs();
    }
    // Plays the part of the program's folder. It starts empty, so there is no licence text until a
    // test writes one.
    TempFolder m_program;
};

TEST_F(AboutBoxTest, Opening_ShowsNameVersionAndTheRainRunsOnItsImage)
{
    // A fixed seed makes the rain fall the same way on each run.
    TAboutBox box(aboutBoxIdentity(), m_program.path(), nullptr, QRandomGenerator(5));
    EXPECT_EQ(box.windowTitle(), QStringLiteral("About Promptwright"));
    EXPECT_EQ(child<QLabel>(&box, "Label2")->text(), QStringLiteral("Promptwright 1.3"));
    EXPECT_EQ(child<QPushButton>(&box, "BitBtn2")->text(), QStringLiteral("Info"));
    EXPECT_EQ(child<QAction>(&box, "LicensePrivacyPolicy1")->text(), QStringLiteral("License..."));
    const QTimer *tick = child<QTimer>(&box, "tmTimer");
    EXPECT_EQ(tick->interval(), 50);
    EXPECT_TRUE(tick->isActive());
    // There is one column of glyphs for each 8 whole pixels of width, and two drops for each
    // column.
    EXPECT_EQ(box.glyphRain().matrixWidth, box.rainArea().width() / 8);
    EXPECT_EQ(box.glyphRain().MatrixDrops.size(), 2 * box.glyphRain().matrixWidth);
    // The hidden panel sits in the middle of a 446 by 374 area, which puts its corner at 61, 77.
    EXPECT_EQ(child<QFrame>(&box, "PanelEgg")->geometry(), QRect((446 - 324) / 2, (374 - 220) / 2, 324, 220));

    // This is a copy, so it keeps the old pixels while the box goes on drawing.
    const QImage before = box.outCanvas();
    // The timer's handler is called directly. No events are handled in between, so the timer adds
    // no ticks of its own and the counter is exactly 5.
    for (int i = 0; i < 5; ++i) {
        box.tmTimerTimer();
    }
    EXPECT_NE(box.outCanvas(), before);
    EXPECT_EQ(box.glyphRain().FrameCounter, 5);
}

TEST_F(AboutBoxTest, License_OpensTheTextBesideTheProgramOrSaysItIsMissing)
{
    TAboutBox box(aboutBoxIdentity(), m_program.path());
    QStringList opened;
    setTextEditorHook([&opened](const QString &path) { opened.append(path); });

    QAction *license = child<QAction>(&box, "LicensePrivacyPolicy1");
    license->trigger();
    EXPECT_TRUE(opened.isEmpty());
    ASSERT_EQ(Dialogs::shownDialogs().size(), 1);
    EXPECT_EQ(Dialogs::shownDialogs()[0].message, QStringLiteral("File not found!"));
    EXPECT_EQ(Dialogs::shownDialogs()[0].windowCaption, QStringLiteral("License"));
    EXPECT_EQ(Dialogs::shownDialogs()[0].type, Dialogs::DialogType::Error);

    // The file appears only after the box was built and has failed once, so the second try
    // succeeds only if the file is looked for at each click.
    testsupport::writeFile(m_program.file(QStringLiteral("license.txt")), "terms");
    license->trigger();
    EXPECT_EQ(opened, QStringList{m_program.file(QStringLiteral("license.txt"))});
}

TEST_F(AboutBoxTest, HiddenPicture_SlidesOutIgnoresDoubleClicksMeanwhileAndComesBack)
{
    TAboutBox box(aboutBoxIdentity(), m_program.path());
    box.show();
    QFrame *content = child<QFrame>(&box, "Panel1");
    QFrame *hiddenPanel = child<QFrame>(&box, "PanelEgg");
    QLabel *hiddenPicture = child<QLabel>(&box, "ImageEgg");
    const QTimer *slide = child<QTimer>(&box, "TimerEgg");
    // The resting place is noted before the slide, to check that the content comes back to exactly
    // this spot.
    const QRect centred = content->geometry();
    QTest::mouseDClick(child<QLabel>(&box, "VirtualImage1"), Qt::LeftButton);
    EXPECT_TRUE(hiddenPanel->isVisible());
    EXPECT_TRUE(slide->isActive());
    EXPECT_EQ(slide->interval(), 5);

    QTest::mouseDClick(hiddenPicture, Qt::LeftButton); // ignored while sliding
    EXPECT_TRUE(hiddenPanel->isVisible());
    // The timer stops itself at the end of the slide; by then the content lies beyond the right
    // edge of the window.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !slide->isActive(); }));
    EXPECT_GT(content->x(), box.width());

    // The same double click that was ignored before now hides the picture and puts the content
    // back.
    QTest::mouseDClick(hiddenPicture, Qt::LeftButton);
    EXPECT_FALSE(hiddenPanel->isVisible());
    EXPECT_EQ(content->geometry(), centred);
}

TEST_F(AboutBoxTest, Dragging_MovesTheWindowExceptWithTheRightButton)
{
    TAboutBox box(aboutBoxIdentity(), m_program.path());
    box.move(100, 100);
    // The events go to a label and not to the window, so dragging must also work from the widgets
    // lying on it.
    QLabel *version = child<QLabel>(&box, "Label2");
    const struct
    {
        Qt::MouseButton button;
        QPoint expected;
    } cases[] = {{Qt::LeftButton, QPoint(130, 120)}, {Qt::RightButton, QPoint(100, 100)}};
    for (const auto &c : cases) {
        box.move(100, 100);
        const QPoint start = version->mapToGlobal(QPoint(5, 5));
        // The events are built by hand to fix the positions on the screen. Going 30 right and 20
        // down takes the window from 100, 100 to 130, 120.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(start), c.button, c.button, Qt::NoModifier);
        QCoreApplication::sendEvent(version, &press);
        // A move names no button of its own; the one held down is passed in the set of pressed
        // buttons.
        QMouseEvent move(QEvent::MouseMove, QPointF(35, 25), QPointF(start + QPoint(30, 20)), Qt::NoButton, c.button,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(version, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(35, 25), QPointF(start + QPoint(30, 20)), c.button,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(version, &release);
        EXPECT_EQ(box.pos(), c.expected) << c.button;
    }
}

} // namespace

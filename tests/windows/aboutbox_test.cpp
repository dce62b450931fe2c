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

using testsupport::TempFolder;

AppIdentity identity()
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
        setTextEditorHook({});
        Dialogs::clearShownDialogs();
    }
    TempFolder m_program;
};

TEST_F(AboutBoxTest, Opening_ShowsNameVersionAndTheRainRunsOnItsImage)
{
    TAboutBox box(identity(), m_program.path(), nullptr, QRandomGenerator(5));
    EXPECT_EQ(box.windowTitle(), QStringLiteral("About Promptwright"));
    EXPECT_EQ(box.Label2->text(), QStringLiteral("Promptwright 1.3"));
    EXPECT_EQ(box.BitBtn2->text(), QStringLiteral("Info"));
    EXPECT_EQ(box.LicensePrivacyPolicy1->text(), QStringLiteral("License..."));
    EXPECT_EQ(box.tmTimer->interval(), 50);
    EXPECT_TRUE(box.tmTimer->isActive());
    EXPECT_EQ(box.rain.matrixWidth, box.bitmapWidth / 8);
    EXPECT_EQ(box.rain.MatrixDrops.size(), 2 * box.rain.matrixWidth);
    EXPECT_EQ(box.PanelEgg->geometry(), QRect((446 - 324) / 2, (374 - 220) / 2, 324, 220));

    const QImage before = box.outCanvas();
    for (int i = 0; i < 5; ++i) {
        box.tmTimerTimer();
    }
    EXPECT_NE(box.outCanvas(), before);
    EXPECT_EQ(box.rain.FrameCounter, 5);
}

TEST_F(AboutBoxTest, License_OpensTheTextBesideTheProgramOrSaysItIsMissing)
{
    TAboutBox box(identity(), m_program.path());
    QStringList opened;
    setTextEditorHook([&opened](const QString &path) { opened.append(path); });

    box.LicensePrivacyPolicy1->trigger();
    EXPECT_TRUE(opened.isEmpty());
    ASSERT_EQ(Dialogs::shownDialogs().size(), 1);
    EXPECT_EQ(Dialogs::shownDialogs()[0].message, QStringLiteral("File not found!"));
    EXPECT_EQ(Dialogs::shownDialogs()[0].windowCaption, QStringLiteral("License"));
    EXPECT_EQ(Dialogs::shownDialogs()[0].type, Dialogs::DialogType::Error);

    testsupport::writeFile(m_program.file(QStringLiteral("license.txt")), "terms");
    box.LicensePrivacyPolicy1->trigger();
    EXPECT_EQ(opened, QStringList{m_program.file(QStringLiteral("license.txt"))});
}

TEST_F(AboutBoxTest, HiddenPicture_SlidesOutIgnoresDoubleClicksMeanwhileAndComesBack)
{
    TAboutBox box(identity(), m_program.path());
    box.show();
    const QRect centred = box.Panel1->geometry();
    QTest::mouseDClick(box.VirtualImage1, Qt::LeftButton);
    EXPECT_TRUE(box.PanelEgg->isVisible());
    EXPECT_TRUE(box.TimerEgg->isActive());
    EXPECT_EQ(box.TimerEgg->interval(), 5);

    QTest::mouseDClick(box.ImageEgg, Qt::LeftButton); // ignored while sliding
    EXPECT_TRUE(box.PanelEgg->isVisible());
    ASSERT_TRUE(testsupport::waitUntil([&] { return !box.TimerEgg->isActive(); }));
    EXPECT_GT(box.Panel1->x(), box.width());

    QTest::mouseDClick(box.ImageEgg, Qt::LeftButton);
    EXPECT_FALSE(box.PanelEgg->isVisible());
    EXPECT_EQ(box.Panel1->geometry(), centred);
}

TEST_F(AboutBoxTest, Dragging_MovesTheWindowExceptWithTheRightButton)
{
    TAboutBox box(identity(), m_program.path());
    box.move(100, 100);
    const struct
    {
        Qt::MouseButton button;
        QPoint expected;
    } cases[] = {{Qt::LeftButton, QPoint(130, 120)}, {Qt::RightButton, QPoint(100, 100)}};
    for (const auto &c : cases) {
        box.move(100, 100);
        const QPoint start = box.Label2->mapToGlobal(QPoint(5, 5));
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(start), c.button, c.button, Qt::NoModifier);
        QCoreApplication::sendEvent(box.Label2, &press);
        QMouseEvent move(QEvent::MouseMove, QPointF(35, 25), QPointF(start + QPoint(30, 20)), Qt::NoButton, c.button,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(box.Label2, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(35, 25), QPointF(start + QPoint(30, 20)), c.button,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(box.Label2, &release);
        EXPECT_EQ(box.pos(), c.expected) << c.button;
    }
}

} // namespace

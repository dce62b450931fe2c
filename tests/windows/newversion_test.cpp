// The update notice: its place and texts, the link, and the countdown that closes it; the update
// document and the version comparison behind it.
#include "platform/shell.h"
#include "tests/support/testsupport.h"
#include "ui/linklabel.h"
#include "windows/newversion.h"
#include "windows/updateinfo.h"

#include <gtest/gtest.h>
#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

using testsupport::child;

// Collects the shell requests of a test in m_shell, so that it can check which address was opened.
class NewVerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The count is reset through the class, before a notice exists, so it is not tied to one
        // window. Without this a test could go on from the ticks of the one before.
        TNewVer::restartCloseCountdown();
        Shell::setHook([this](const Shell::Request &request) {
            m_shell.append(request);
            return true;
        });
    }
    // The hook captures the fixture, which GoogleTest destroys after each test, so it has to be
    // removed first.
    void TearDown() override { Shell::setHook({}); }
    QList<Shell::Request> m_shell;
};

TEST_F(NewVerTest, Notice_ShowsTopRightNamesTheReleaseAndClosesWhenTheCountdownEnds)
{
    QWidget mainWindow;
    TNewVer notice(QStringLiteral("1.4"), QStringLiteral("https://127.0.0.1/dl"), QStringLiteral("Promptwright"),
                   &mainWindow);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // QRect::right() is the last column inside, so + 1 gives the real edge: on a 1920 wide screen
    // starting at 0 the notice begins at 1919 + 1 - 320 - 5 = 1595, which leaves 5 pixels free at
    // the right.
    EXPECT_EQ(notice.geometry(), QRect(screen.right() + 1 - 320 - 5, screen.top() + 5, 320, 68));
    EXPECT_EQ(child<QLabel>(notice, "Label1")->text(), QStringLiteral("UPDATE AVAILABLE"));
    EXPECT_EQ(child<QLabel>(notice, "Label2")->text(), QStringLiteral("Click to download Promptwright 1.4"));
    EXPECT_TRUE(notice.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(notice.windowFlags().testFlag(Qt::FramelessWindowHint));

    ASSERT_TRUE(testsupport::waitUntil([&] { return notice.isVisible() && notice.width() == 320; }));
    EXPECT_FALSE(child<QTimer>(notice, "TimerStart")->isActive());
    const QTimer *countdown = child<QTimer>(notice, "TimerClose");
    EXPECT_EQ(countdown->interval(), 1000);

    // The ticks are called by hand instead of waiting for the timer. Ten of them, for second 1 to
    // 10, leave the notice open; the eleventh stops the timer and closes it.
    for (int second = 1; second < 11; ++second) {
        notice.TimerCloseTimer();
    }
    EXPECT_TRUE(notice.isVisible());
    notice.TimerCloseTimer();
    EXPECT_FALSE(countdown->isActive());
    ASSERT_TRUE(testsupport::waitUntil([&] { return !notice.isVisible(); }));
    EXPECT_TRUE(m_shell.isEmpty());
}

TEST_F(NewVerTest, Link_OpensTheDownloadAddressOrTheHomePageAndCloses)
{
    const struct
    {
        const char *url;
        QString expected;
    } cases[] = {{"https://127.0.0.1/dl", QStringLiteral("https://127.0.0.1/dl")},
                 {"", QStringLiteral("https://www.bralmen.com/")}};
    const QByteArray saved = qgetenv("PROMPTWRIGHT_MAKER_URL");
    // A value set in the environment must not change the home page expected for an empty address.
    qunsetenv("PROMPTWRIGHT_MAKER_URL");
    for (const auto &c : cases) {
        m_shell.clear();
        TNewVer notice(QStringLiteral("2.0"), QString::fromUtf8(c.url), QStringLiteral("Promptwright"), nullptr);
        ASSERT_TRUE(testsupport::waitUntil([&] { return notice.isVisible(); }));
        QTest::mouseClick(child<QLabel>(notice, "Label2"), Qt::LeftButton);
        ASSERT_EQ(m_shell.size(), 1) << c.url;
        EXPECT_EQ(m_shell[0].target, c.expected);
        EXPECT_FALSE(notice.isVisible());
    }
    qputenv("PROMPTWRIGHT_MAKER_URL", saved);

    TNewVer notice(QStringLiteral("2.0"), QString(), QStringLiteral("Promptwright"), nullptr);
    ASSERT_TRUE(testsupport::waitUntil([&] { return notice.isVisible(); }));
    child<QToolButton>(notice, "Button1")->click();
    EXPECT_FALSE(notice.isVisible());
}

TEST_F(NewVerTest, Link_TakesTheHighlightColourWhileTheMouseIsOverIt)
{
    TNewVer notice(QStringLiteral("2.0"), QString(), QStringLiteral("Promptwright"), nullptr);
    ASSERT_TRUE(testsupport::waitUntil([&] { return notice.isVisible() && notice.width() == 320; }));
    const QLabel *link = child<QLabel>(notice, "Label2");
    // The second point is 50 pixels right of and below the notice. Even if the cursor is held at
    // the screen's right edge it stays outside: with the screen's top at 0 the notice ends at row
    // 72 and the point is at 122.
    const struct
    {
        QPoint at;
        QPalette::ColorRole role;
    } cases[] = {{link->mapToGlobal(link->rect().center()), QPalette::Highlight},
                 {notice.geometry().bottomRight() + QPoint(50, 50), QPalette::WindowText}};
    for (const auto &c : cases) {
        QCursor::setPos(c.at);
        // The colour follows the cursor position at the tick, so the cursor is moved first.
        notice.TimerLinkTimer();
        EXPECT_EQ(link->palette().color(QPalette::WindowText), QGuiApplication::palette().color(c.role));
    }
}

TEST(UpdateInfo, Documents_AreReadAndOnlyWebAddressesKept)
{
    // A missing or non-web address only leaves url empty and the document still counts. A version
    // that is not a string, a root that is not an object, or text that is not JSON gives no
    // result.
    const struct
    {
        const char *json;
        bool valid;
        const char *version;
        const char *url;
    } cases[] = {
        {R"({"version": "1.4", "url": "https://www.bralmen.com/dl/"})", true, "1.4", "https://www.bralmen.com/dl/"},
        {R"({"version": "2.0", "url": "file:///etc/passwd"})", true, "2.0", ""},
        {R"({"version": "2.0"})", true, "2.0", ""},
        {R"({"version": 2})", false, "", ""},
        {R"(["1.4"])", false, "", ""},
        {"not json", false, "", ""},
    };
    for (const auto &c : cases) {
        const std::optional<UpdateInfo> info = parseUpdateInfo(QByteArray(c.json));
        ASSERT_EQ(info.has_value(), c.valid) << c.json;
        if (info) {
            EXPECT_EQ(info->version, QString::fromUtf8(c.version));
            EXPECT_EQ(info->url, QString::fromUtf8(c.url));
        }
    }
    // Parts are compared as numbers: 10 is above 9, though as text 1.10 would sort before 1.9.
    EXPECT_TRUE(isNewerVersion(QStringLiteral("1.10"), QStringLiteral("1.9")));
    EXPECT_TRUE(isNewerVersion(QStringLiteral("1.0.1"), QStringLiteral("1.0")));
    EXPECT_FALSE(isNewerVersion(QStringLiteral("1.0"), QStringLiteral("1.0")));
    EXPECT_FALSE(isNewerVersion(QStringLiteral("0.9"), QStringLiteral("1.0")));
    EXPECT_FALSE(isNewerVersion(QStringLiteral("beta"), QStringLiteral("1.0")));
}

} // namespace

// The browser capture of a "[BROWSER=" prompt with the real web engine: the capture loop run on a
// worker thread through UI steps, as a run does, against loopback pages.
#include "jobs/promptsource.h"
#include "jobs/uistep.h"
#include "tests/ai/loopbackserver.h"
#include "tests/support/testsupport.h"
#include "ui/browsertab.h"
#include "ui/webview.h"

#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace {

using namespace std::chrono_literals;
using testsupport::waitUntil;

const std::string PlainPage = "<!DOCTYPE html><html><head><title>plain</title></head>"
                              "<body><p>1+1=2 caf\xC3\xA9 100% &lt;ok&gt;</p></body></html>";
// Pages whose capture script never gives a page: no value at all, and a value that is no escape.
const std::string NullPage = "<html><head><title>null</title><script>encodeURI = function () { return null; };"
                             "</script></head><body>x</body></html>";
const std::string MalformedPage = "<html><head><title>malformed</title><script>encodeURI = function () { return "
                                  "'%zz'; };</script></head><body>x</body></html>";

class BrowserCaptureTest : public ::testing::Test
{
protected:
    BrowserCaptureTest()
    {
        m_tab->setDataFolder(m_folder.dataFolder());
        m_server.reply("/plain", {200, PlainPage, "text/html; charset=utf-8"});
        m_server.reply("/null", {200, NullPage, "text/html"});
        m_server.reply("/malformed", {200, MalformedPage, "text/html"});
    }
    ~BrowserCaptureTest() override
    {
        const bool hadBrowser = m_tab->hasBrowser();
        m_tab.reset();
        if (hadBrowser) {
            // The engine writes the profile's last state after the view is gone; the folder may go only then.
            EXPECT_TRUE(
                waitUntil([this] { return QFile::exists(m_folder.file(QStringLiteral("browser/Network Persistent State"))); }));
        }
    }

    QString address(const char *path) const { return m_server.url() + QLatin1StringView(path); }

    // Shows the page and waits until it is the view's document, so that no earlier document can answer.
    bool showPage(const QString &url, const QString &title)
    {
        m_tab->navigate(url);
        if (m_tab->browser() == nullptr) {
            return false;
        }
        // Results may still arrive after this returns, so they go to a value that outlives it.
        const auto shownTitle = std::make_shared<QString>();
        return waitUntil(
            [&] {
                m_tab->browser()->runJavaScript(QStringLiteral("document.title"), [shownTitle](const QVariant &value) {
                    *shownTitle = value.toString();
                });
                return waitUntil([&] { return *shownTitle == title; }, 100);
            },
            60000);
    }

    // The window's side of the capture as a run builds it: every touch of the tab is a UI step.
    BrowserCaptureSteps steps()
    {
        BrowserTab *tab = m_tab.get();
        return {[tab](const QString &address) { runUiStep(tab, [&] { tab->navigate(address); }); },
                [tab] { runUiStep(tab, [&] { tab->clearCapturedPage(); }); },
                [tab] { runUiStep(tab, [&] { tab->runCaptureScript(); }); },
                [tab] {
                    QString page;
                    runUiStep(tab, [&] { page = tab->capturedPage(); });
                    return page;
                }};
    }

    // Runs the capture on a worker thread while this thread keeps handling the UI steps.
    QString captureOnWorker(const QString &url, int attempts, std::chrono::milliseconds delay)
    {
        QString result;
        std::atomic<bool> done = false;
        const BrowserCaptureSteps captureSteps = steps();
        std::thread worker([&] {
            result = GetURLEdge(url, captureSteps, attempts, delay);
            done = true;
        });
        EXPECT_TRUE(waitUntil([&] { return done.load(); }, 120000));
        worker.join();
        return result;
    }

    testsupport::LoopbackServer m_server;
    testsupport::TempFolder m_folder;
    std::unique_ptr<BrowserTab> m_tab = std::make_unique<BrowserTab>();
};

TEST_F(BrowserCaptureTest, ScriptResults_FillTheCapturedPageOnlyWithAPage)
{
    m_tab->EdgeBrowser1ExecuteScript(QStringLiteral("\"before\""));
    ASSERT_EQ(m_tab->capturedPage(), QStringLiteral("before"));
    m_tab->runCaptureScript(); // no web view yet: nothing happens, and none is created
    EXPECT_FALSE(m_tab->hasBrowser());
    m_tab->EdgeBrowser1ExecuteScript(QStringLiteral("null"));
    m_tab->EdgeBrowser1ExecuteScript(QStringLiteral("\"%E0%A4%\""));
    EXPECT_EQ(m_tab->capturedPage(), QStringLiteral("before"));
    m_tab->EdgeBrowser1ExecuteScript(QStringLiteral("\"%3Chtml%3Ea+b%3C/html%3E\""));
    EXPECT_EQ(m_tab->capturedPage(), QStringLiteral("<html>a+b</html>"));
}

TEST_F(BrowserCaptureTest, Capture_GivesTheMarkupFromTheHtmlElementWithPlusSignsKept)
{
    ASSERT_TRUE(showPage(address("/plain"), QStringLiteral("plain")));
    const QString page = captureOnWorker(address("/plain"), 30, 300ms);
    EXPECT_TRUE(page.startsWith(QStringLiteral("<html><head><title>plain</title>"))) << page.toStdString();
    EXPECT_TRUE(page.contains(QString::fromUtf8("<p>1+1=2 caf\u00e9 100% &lt;ok&gt;</p>"))) << page.toStdString();
    EXPECT_TRUE(page.endsWith(QStringLiteral("</html>"))) << page.toStdString();
}

TEST_F(BrowserCaptureTest, Capture_OfAPageThatNeverGivesItsMarkupEndsEmptyAfterTheAttempts)
{
    const struct
    {
        const char *path;
        QString title;
    } pages[] = {{"/null", QStringLiteral("null")}, {"/malformed", QStringLiteral("malformed")}};
    for (const auto &p : pages) {
        ASSERT_TRUE(showPage(address(p.path), p.title)) << p.path;
        m_tab->EdgeBrowser1ExecuteScript(QStringLiteral("\"an earlier capture\""));
        EXPECT_EQ(captureOnWorker(address(p.path), 4, 150ms), QString()) << p.path;
    }
}

} // namespace

// The HTML page of an answer shown by the real browser engine: GitHub's Markdown arrives as a table, a
// struck-out text, links and task boxes, the page's own style applies, and nothing of the answer runs
// or restyles the page.
#include "jobs/outputwriter.h"
#include "tests/ai/loopbackserver.h"
#include "tests/support/testsupport.h"
#include "ui/browsertab.h"
#include "ui/webview.h"

#include <gtest/gtest.h>
#include <memory>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

using testsupport::waitUntil;

const char *const PricesAnswer = "# Prices\n\n"
                           "| Item | Price |\n|---|--:|\n| Tea | 3 |\n| Cake | 4 |\n\n"
                           "~~was 5~~ now 4, see https://example.org/menu\n\n"
                           "- [x] ordered\n- [ ] paid\n\n"
                           "<style>body{display:none}</style>\n\n"
                           "<script>window.ranByAnswer = true;</script>\n\n"
                           "<img src=x onerror=\"window.ranByAnswer = true\">\n\n"
                           "```\ncode block\n```\n";

// What the page shows, gathered by one script of the test's own (the page's policy binds the page's
// scripts, not the engine's).
const char *const InspectPage = R"(JSON.stringify({
    title: document.title,
    loaded: document.readyState,
    cells: Array.from(document.querySelectorAll('table td')).map(td => td.textContent).join(','),
    cellBorder: document.querySelector('td') ? getComputedStyle(document.querySelector('td')).borderTopStyle : '',
    struck: document.querySelector('del') ? document.querySelector('del').textContent : '',
    link: document.querySelector('a') ? document.querySelector('a').href : '',
    boxes: Array.from(document.querySelectorAll('input[type=checkbox]')).map(b => b.checked).join(','),
    bodyShown: getComputedStyle(document.body).display,
    bodyWidth: getComputedStyle(document.body).maxWidth,
    preFont: document.querySelector('pre') ? getComputedStyle(document.querySelector('pre')).fontFamily : '',
    ran: window.ranByAnswer === true
}))";

TEST(OutputPageInBrowser, GitHubMarkdownShowsStyledAndNothingOfTheAnswerRuns)
{
    testsupport::TempFolder folder;
    testsupport::LoopbackServer server;
    server.reply("/Prices.html",
                 {200, outputFileText(QString::fromUtf8(PricesAnswer), QStringLiteral("/o/Prices.html")).toStdString(),
                  "text/html; charset=utf-8"});
    auto tab = std::make_unique<BrowserTab>();
    tab->setDataFolder(folder.dataFolder());
    tab->navigate(server.url() + QStringLiteral("/Prices.html"));
    ASSERT_NE(tab->browser(), nullptr);

    const auto shown = std::make_shared<QJsonObject>();
    ASSERT_TRUE(waitUntil(
        [&] {
            tab->browser()->runJavaScript(QString::fromUtf8(InspectPage), [shown](const QVariant &value) {
                *shown = QJsonDocument::fromJson(value.toString().toUtf8()).object();
            });
            // Loaded whole: the broken picture's error event, had it run, came before.
            return waitUntil(
                [&] {
                    return shown->value(QStringLiteral("title")) == QStringLiteral("Prices") &&
                           shown->value(QStringLiteral("loaded")) == QStringLiteral("complete");
                },
                200);
        },
        60000));

    EXPECT_EQ(shown->value(QStringLiteral("cells")).toString(), QStringLiteral("Tea,3,Cake,4"));
    EXPECT_EQ(shown->value(QStringLiteral("cellBorder")).toString(), QStringLiteral("solid"));
    EXPECT_EQ(shown->value(QStringLiteral("struck")).toString(), QStringLiteral("was 5"));
    EXPECT_EQ(shown->value(QStringLiteral("link")).toString(), QStringLiteral("https://example.org/menu"));
    EXPECT_EQ(shown->value(QStringLiteral("boxes")).toString(), QStringLiteral("true,false"));
    EXPECT_EQ(shown->value(QStringLiteral("bodyShown")).toString(), QStringLiteral("block"));
    EXPECT_NE(shown->value(QStringLiteral("bodyWidth")).toString(), QStringLiteral("none"));
    EXPECT_TRUE(shown->value(QStringLiteral("preFont")).toString().contains(QStringLiteral("monospace")))
        << shown->value(QStringLiteral("preFont")).toString().toStdString();
    EXPECT_FALSE(shown->value(QStringLiteral("ran")).toBool());

    const bool hadBrowser = tab->hasBrowser();
    tab.reset();
    if (hadBrowser) {
        // The engine writes the profile's last state after the view is gone; the folder may go only then.
        EXPECT_TRUE(waitUntil([&] { return QFile::exists(folder.file(QStringLiteral("browser/Network Persistent State"))); }));
    }
}

} // namespace

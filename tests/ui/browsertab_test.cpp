// The "Browser" tab: the address history file and list, Go and Enter, "Clear URL List", the arrow
// button's popup rule, and the web view that exists only once it is needed.
#include "tests/support/testsupport.h"
#include "ui/addresshistory.h"
#include "ui/browsertab.h"
#include "ui/popupmenu.h"
#include "ui/webview.h"

#include <gtest/gtest.h>
#include <QComboBox>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

using testsupport::readFile;
using testsupport::writeFile;

const QByteArray Bom("\xEF\xBB\xBF");

class BrowserTabTest : public ::testing::Test
{
protected:
    BrowserTabTest() { m_tab->setDataFolder(m_folder.dataFolder()); }
    ~BrowserTabTest() override
    {
        const bool hadBrowser = m_tab->hasBrowser();
        m_tab.reset();
        if (hadBrowser) {
            // The engine writes the profile's last state after the view is gone; the folder may go only then.
            EXPECT_TRUE(testsupport::waitUntil(
                [this] { return QFile::exists(m_folder.file(QStringLiteral("Network Persistent State"))); }));
        }
    }

    QString historyFile() const { return m_folder.file(QStringLiteral("history.txt")); }
    QStringList items() const
    {
        QStringList list;
        for (int i = 0; i < m_tab->ComboBoxBrowser->count(); ++i) {
            list.append(m_tab->ComboBoxBrowser->itemText(i));
        }
        return list;
    }

    testsupport::TempFolder m_folder;
    std::unique_ptr<BrowserTab> m_tab = std::make_unique<BrowserTab>();
};

TEST_F(BrowserTabTest, Start_ShowsTheHomeAddressWithoutAWebView)
{
    EXPECT_EQ(m_tab->ComboBoxBrowser->currentText(), BrowserHomeUrl);
    EXPECT_EQ(m_tab->ComboBoxBrowser->maxVisibleItems(), 20);
    EXPECT_FALSE(m_tab->hasBrowser());
    m_tab->HistoryEkle(QString());
    EXPECT_TRUE(items().isEmpty());
    EXPECT_EQ(m_tab->ComboBoxBrowser->currentText(), BrowserHomeUrl);
    EXPECT_FALSE(QFile::exists(historyFile()));
}

TEST_F(BrowserTabTest, HistoryEkle_MovesAnExistingAddressToTheTopOfFileAndList)
{
    writeFile(historyFile(), Bom + "http://a.test/\r\nhttp://b.test/\r\nhttp://c.test/\r\nhttp://d.test/\r\n");
    m_tab->HistoryEkle(QStringLiteral("http://c.test/"));
    EXPECT_EQ(readFile(historyFile()),
              Bom + "http://c.test/\r\nhttp://a.test/\r\nhttp://b.test/\r\nhttp://d.test/\r\n");
    EXPECT_EQ(items(), (QStringList{QStringLiteral("http://c.test/"), QStringLiteral("http://a.test/"),
                                    QStringLiteral("http://b.test/"), QStringLiteral("http://d.test/")}));
    EXPECT_EQ(m_tab->ComboBoxBrowser->currentText(), BrowserHomeUrl);
}

TEST_F(BrowserTabTest, HistoryEkle_ReadsAnsiFilesAndAnyLineBreakAndWritesUtf8)
{
    writeFile(historyFile(), "http://caf\xE9.test/\nhttp://x.test/\rhttp://C.test/\r\nhttp://x.test/");
    m_tab->HistoryEkle(QStringLiteral("http://x.test/"));
    EXPECT_EQ(items(), (QStringList{QStringLiteral("http://x.test/"), QString::fromUtf8("http://caf\u00e9.test/"),
                                    QStringLiteral("http://C.test/")}));
    EXPECT_EQ(readFile(historyFile()), Bom + "http://x.test/\r\nhttp://caf\xC3\xA9.test/\r\nhttp://C.test/\r\n");
}

TEST_F(BrowserTabTest, Go_AddsTheAddressAndNavigatesTheNewlyCreatedView)
{
    writeFile(historyFile(), Bom + "http://127.0.0.1:9/\r\nhttp://[::1]:9/\r\nabout:blank\r\n");
    m_tab->HistoryEkle(QString());
    m_tab->ComboBoxBrowser->setEditText(QStringLiteral("about:blank"));
    QTest::mouseClick(m_tab->ButtonGo, Qt::LeftButton);

    EXPECT_EQ(readFile(historyFile()), Bom + "about:blank\r\nhttp://127.0.0.1:9/\r\nhttp://[::1]:9/\r\n");
    EXPECT_EQ(m_tab->ComboBoxBrowser->currentText(), QStringLiteral("about:blank"));
    ASSERT_TRUE(m_tab->hasBrowser());
    EXPECT_EQ(m_tab->browser()->url(), QUrl(QStringLiteral("about:blank")));
    EXPECT_EQ(m_tab->EdgeBrowser1->objectName(), QStringLiteral("EdgeBrowser1"));
    EXPECT_TRUE(m_tab->EdgeBrowser1->isVisibleTo(m_tab.get()));
    // The fixture's end waits for the profile's state to land in the data folder.
}

TEST_F(BrowserTabTest, EnterInTheAddressBox_GoesLikeTheButton)
{
    m_tab->ComboBoxBrowser->setEditText(QStringLiteral("about:blank"));
    QTest::keyClick(m_tab->ComboBoxBrowser, Qt::Key_Return);
    EXPECT_EQ(readFile(historyFile()), Bom + "about:blank\r\n");
    ASSERT_TRUE(m_tab->hasBrowser());
    EXPECT_EQ(m_tab->browser()->url(), QUrl(QStringLiteral("about:blank")));
}

TEST_F(BrowserTabTest, ClearUrlList_DeletesTheFileAndEmptiesTheListKeepingTheText)
{
    writeFile(historyFile(), Bom + "http://a.test/\r\n");
    m_tab->HistoryEkle(QString());
    m_tab->ComboBoxBrowser->setEditText(QStringLiteral("http://typed.test/"));
    m_tab->ClearURLList1->trigger();
    EXPECT_FALSE(QFile::exists(historyFile()));
    EXPECT_TRUE(items().isEmpty());
    EXPECT_EQ(m_tab->ComboBoxBrowser->currentText(), QStringLiteral("http://typed.test/"));
}

TEST(PopupBelowButton, AClickRightAfterTheMenuClosedDoesNotReopenIt)
{
    // The rule on its own button and menu: showing the Browser tab would start the browser engine.
    QWidget window;
    auto *button = new QToolButton(&window);
    auto *menu = new QMenu(&window);
    menu->addAction(QStringLiteral("Clear URL List"));
    QObject::connect(button, &QToolButton::clicked, &window, [button, menu] { PopupBelowButton(button, menu); });
    window.show();

    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(testsupport::waitUntil([menu] { return menu->isVisible(); }));
    EXPECT_EQ(menu->pos(), button->mapToGlobal(QPoint(0, button->height())));
    menu->hide(); // the click that closes the menu
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(menu->isVisible());
    QTest::mouseClick(button, Qt::LeftButton); // the pair was forgotten: opens again
    ASSERT_TRUE(testsupport::waitUntil([menu] { return menu->isVisible(); }));
    menu->hide();
}

TEST(AddressHistory, MoveToTop_RemovesEveryEqualLineCaseSensitively)
{
    const QStringList lines{QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("A"), QStringLiteral("a")};
    EXPECT_EQ(AddressHistory::moveToTop(lines, QStringLiteral("a")),
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("A")}));
}

} // namespace

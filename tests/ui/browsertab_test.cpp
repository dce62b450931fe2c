// The "Browser" tab: the address history file and list, Go and Enter, "Clear URL List", the arrow
// button's popup rule, and the web view that exists only once it is needed.
#include "tests/support/testsupport.h"
#include "ui/addresshistory.h"
#include "ui/browsertab.h"
#include "ui/dialogs.h"
#include "ui/popupmenu.h"
#include "ui/webview.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

using testsupport::child;

using testsupport::readFile;
using testsupport::writeFile;

// The UTF-8 byte order mark. Expected files begin with it because the tab writes its history that
// way, and the tests put it before their own input to have it read as UTF-8. A file without it
// takes the other reading path, which the ANSI test covers.
const QByteArray Bom("\xEF\xBB\xBF");

// Each test gets a tab of its own that works in a fresh folder. The tests reach the widgets by
// object name, prepare or read history.txt directly on disk, and compare it with the drop-down
// list. The tab itself is never shown, so a web view exists only if a test causes one to be made.
class BrowserTabTest : public ::testing::Test
{
protected:
    BrowserTabTest() { m_tab->setDataFolder(m_folder.dataFolder()); }
    ~BrowserTabTest() override
    {
        // This has to be asked before the reset, since there is no tab to ask afterwards. Without
        // a view no engine state is ever written, and waiting for it would run into the timeout.
        const bool hadBrowser = m_tab->hasBrowser();
        m_tab.reset();
        if (hadBrowser) {
            // The engine writes the profile's last state after the view is gone; the folder may go only then.
            EXPECT_TRUE(testsupport::waitUntil(
                [this] { return QFile::exists(m_folder.file(QStringLiteral("browser/Network Persistent State"))); }));
            // The engine's folders (Cache, GPUCache, ...) stay inside one folder of the data folder.
            const QStringList top = QDir(m_folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
            // An engine folder placed directly in the data folder would show up here as a third
            // name. history.txt is allowed because it is the tab's own file, and it may also be
            // absent.
            for (const QString &entry : top) {
                EXPECT_TRUE(entry == QStringLiteral("browser") || entry == QStringLiteral("history.txt"))
                    << entry.toStdString();
            }
        }
    }

    QString historyFile() const { return m_folder.file(QStringLiteral("history.txt")); }
    // The drop-down entries from top to bottom. The text in the edit field is not among them, so
    // the list can be empty while the box still shows an address.
    QStringList items() const
    {
        QStringList list;
        for (int i = 0; i < child<QComboBox>(m_tab, "ComboBoxBrowser")->count(); ++i) {
            list.append(child<QComboBox>(m_tab, "ComboBoxBrowser")->itemText(i));
        }
        return list;
    }

    testsupport::TempFolder m_folder;
    // Built after m_folder and before the constructor body runs, so that body can already hand the
    // folder to the tab.
    std::unique_ptr<BrowserTab> m_tab = std::make_unique<BrowserTab>();
};

TEST_F(BrowserTabTest, Start_ShowsTheHomeAddressWithoutAWebView)
{
    EXPECT_EQ(child<QComboBox>(m_tab, "ComboBoxBrowser")->currentText(), BrowserHomeUrl);
    EXPECT_EQ(child<QComboBox>(m_tab, "ComboBoxBrowser")->maxVisibleItems(), 20);
    EXPECT_FALSE(m_tab->hasBrowser());
    // An empty address adds nothing and just loads the history into the list. Here there is no
    // file yet, so the list stays empty and no file is created either.
    m_tab->HistoryEkle(QString());
    EXPECT_TRUE(items().isEmpty());
    EXPECT_EQ(child<QComboBox>(m_tab, "ComboBoxBrowser")->currentText(), BrowserHomeUrl);
    EXPECT_FALSE(QFile::exists(historyFile()));
}

TEST_F(BrowserTabTest, HistoryEkle_MovesAnExistingAddressToTheTopOfFileAndList)
{
    // The address to be moved is third of four, so the expected order c, a, b, d shows both the
    // move and that the other lines keep their relative order.
    writeFile(historyFile(), Bom + "http://a.test/\r\nhttp://b.test/\r\nhttp://c.test/\r\nhttp://d.test/\r\n");
    m_tab->HistoryEkle(QStringLiteral("http://c.test/"));
    EXPECT_EQ(readFile(historyFile()),
              Bom + "http://c.test/\r\nhttp://a.test/\r\nhttp://b.test/\r\nhttp://d.test/\r\n");
    EXPECT_EQ(items(), (QStringList{QStringLiteral("http://c.test/"), QStringLiteral("http://a.test/"),
                                    QStringLiteral("http://b.test/"), QStringLiteral("http://d.test/")}));
    // Recording an address refills the list but leaves the edit field alone, which still holds the
    // start text.
    EXPECT_EQ(child<QComboBox>(m_tab, "ComboBoxBrowser")->currentText(), BrowserHomeUrl);
}

TEST_F(BrowserTabTest, HistoryEkle_ReadsAnsiFilesAndAnyLineBreakAndWritesUtf8)
{
    // With no byte order mark and a lone E9 byte, this is not UTF-8, so it is read as ANSI and the
    // letter is written back as C3 A9. The lines end in LF, CR, CRLF and nothing at all. x.test
    // occurs twice and is left once, at the top, while C.test keeps its capital letter.
    writeFile(historyFile(), "http://caf\xE9.test/\nhttp://x.test/\rhttp://C.test/\r\nhttp://x.test/");
    m_tab->HistoryEkle(QStringLiteral("http://x.test/"));
    EXPECT_EQ(items(), (QStringList{QStringLiteral("http://x.test/"), QString::fromUtf8("http://caf\u00e9.test/"),
                                    QStringLiteral("http://C.test/")}));
    EXPECT_EQ(readFile(historyFile()), Bom + "http://x.test/\r\nhttp://caf\xC3\xA9.test/\r\nhttp://C.test/\r\n");
}

TEST_F(BrowserTabTest, Go_AddsTheAddressAndNavigatesTheNewlyCreatedView)
{
    writeFile(historyFile(), Bom + "http://127.0.0.1:9/\r\nhttp://[::1]:9/\r\nabout:blank\r\n");
    // Loads the prepared file into the list first, so that Go has to move an entry that is already
    // there rather than add a new one.
    m_tab->HistoryEkle(QString());
    child<QComboBox>(m_tab, "ComboBoxBrowser")->setEditText(QStringLiteral("about:blank"));
    QTest::mouseClick(child<QPushButton>(m_tab, "ButtonGo"), Qt::LeftButton);

    EXPECT_EQ(readFile(historyFile()), Bom + "about:blank\r\nhttp://127.0.0.1:9/\r\nhttp://[::1]:9/\r\n");
    EXPECT_EQ(child<QComboBox>(m_tab, "ComboBoxBrowser")->currentText(), QStringLiteral("about:blank"));
    // A view can also come into being by calling browser(), as the second tab in CreatingViews
    // shows. Asking hasBrowser() first is therefore what proves that Go created it.
    ASSERT_TRUE(m_tab->hasBrowser());
    EXPECT_EQ(m_tab->browser()->url(), QUrl(QStringLiteral("about:blank")));
    EXPECT_EQ(child<QWidget>(m_tab, "EdgeBrowser1")->objectName(), QStringLiteral("EdgeBrowser1"));
    // Visibility is asked relative to the tab. The tab is not on screen, so plain isVisible()
    // would be false even for a view that is placed correctly.
    EXPECT_TRUE(child<QWidget>(m_tab, "EdgeBrowser1")->isVisibleTo(m_tab.get()));
    // The fixture's end waits for the profile's state to land in the data folder.
}

TEST_F(BrowserTabTest, EnterInTheAddressBox_GoesLikeTheButton)
{
    child<QComboBox>(m_tab, "ComboBoxBrowser")->setEditText(QStringLiteral("about:blank"));
    QTest::keyClick(child<QComboBox>(m_tab, "ComboBoxBrowser"), Qt::Key_Return);
    EXPECT_EQ(readFile(historyFile()), Bom + "about:blank\r\n");
    ASSERT_TRUE(m_tab->hasBrowser());
    EXPECT_EQ(m_tab->browser()->url(), QUrl(QStringLiteral("about:blank")));
}

TEST_F(BrowserTabTest, ClearUrlList_DeletesTheFileAndEmptiesTheListKeepingTheText)
{
    writeFile(historyFile(), Bom + "http://a.test/\r\n");
    m_tab->HistoryEkle(QString());
    // This address is not in the history, so it can survive the clearing only if the edit field is
    // left untouched.
    child<QComboBox>(m_tab, "ComboBoxBrowser")->setEditText(QStringLiteral("http://typed.test/"));
    child<QAction>(m_tab, "ClearURLList1")->trigger();
    EXPECT_FALSE(QFile::exists(historyFile()));
    EXPECT_TRUE(items().isEmpty());
    EXPECT_EQ(child<QComboBox>(m_tab, "ComboBoxBrowser")->currentText(), QStringLiteral("http://typed.test/"));
}

// A Qt message handler is a plain function pointer, so the lambda below cannot capture a local
// list. It reaches this static one instead, which outlives the test and is therefore cleared at
// its start.
QStringList &capturedWarnings()
{
    static QStringList warnings;
    return warnings;
}

TEST_F(BrowserTabTest, CreatingViews_WarnsNothingAboutSharedOpenGLContexts)
{
    capturedWarnings().clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
            // Warnings and anything more severe are collected. They are not passed on to the
            // previous handler, so they do not appear in the test's output.
            if (type != QtDebugMsg && type != QtInfoMsg) {
                capturedWarnings().append(message);
            }
        });
    m_tab->navigate(QStringLiteral("about:blank"));
    {
        // A second view is made while the first still lives. The block ends before the handler is
        // put back, so messages from destroying this tab are collected too.
        BrowserTab second;
        second.setDataFolder(m_folder.dataFolder());
        EXPECT_NE(second.browser(), nullptr);
    }
    // Restored before the assertion below, because a failing ASSERT leaves the test at once and
    // would keep the handler installed for later tests.
    qInstallMessageHandler(previous);
    ASSERT_TRUE(m_tab->hasBrowser());
    for (const QString &warning : capturedWarnings()) {
        EXPECT_FALSE(warning.contains(QStringLiteral("OpenGLContexts"))) << warning.toStdString();
        EXPECT_FALSE(warning.contains(QStringLiteral("initialized from a plugin"))) << warning.toStdString();
    }
}

TEST_F(BrowserTabTest, GoWithAHistoryThatCannotBeWritten_ReportsItAndStillNavigates)
{
    Dialogs::clearShownDialogs();
    // A folder cannot be opened for writing as a file, so recording the address fails whatever the
    // user's permissions are.
    ASSERT_TRUE(QDir().mkpath(historyFile() + QStringLiteral("/inside"))); // history.txt is a folder
    child<QComboBox>(m_tab, "ComboBoxBrowser")->setEditText(QStringLiteral("about:blank"));
    QTest::mouseClick(child<QPushButton>(m_tab, "ButtonGo"), Qt::LeftButton);

    // Must be an ASSERT: the next line takes the first entry, which an empty list does not have.
    ASSERT_EQ(Dialogs::shownDialogs().size(), 1);
    EXPECT_EQ(Dialogs::shownDialogs().constFirst().type, Dialogs::DialogType::Error);
    ASSERT_TRUE(m_tab->hasBrowser());
    EXPECT_EQ(m_tab->browser()->url(), QUrl(QStringLiteral("about:blank")));
}

TEST_F(BrowserTabTest, ClearUrlListThatCannotDeleteTheFile_ReportsItAndKeepsTheList)
{
    writeFile(historyFile(), Bom + "http://a.test/\r\n");
    m_tab->HistoryEkle(QString());
    // Only a folder resists deletion for every user: history.txt becomes one once the list is shown.
    ASSERT_TRUE(QFile::remove(historyFile()));
    // The subfolder keeps history.txt from being empty, so it cannot be removed as an empty folder
    // either.
    ASSERT_TRUE(QDir().mkpath(historyFile() + QStringLiteral("/inside")));
    Dialogs::clearShownDialogs();

    child<QAction>(m_tab, "ClearURLList1")->trigger();

    ASSERT_EQ(Dialogs::shownDialogs().size(), 1);
    EXPECT_TRUE(Dialogs::shownDialogs().constFirst().message.contains(QStringLiteral("history.txt")));
    EXPECT_EQ(items(), QStringList{QStringLiteral("http://a.test/")});
}

TEST_F(BrowserTabTest, TypedAddress_IsNotCompletedFromTheHistory)
{
    // The stored address begins with exactly the text typed below. If the box completed inline, it
    // would end up showing the longer address.
    writeFile(historyFile(), Bom + "http://127.0.0.1:9/longer/page\r\n");
    m_tab->HistoryEkle(QString());
    // The box starts with the home address, and the typed characters would otherwise be added to
    // it.
    child<QComboBox>(m_tab, "ComboBoxBrowser")->clearEditText();
    // The box takes the keyboard (without showing the tab, which would start the browser engine).
    QFocusEvent focusIn(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(child<QComboBox>(m_tab, "ComboBoxBrowser")->lineEdit(), &focusIn);
    QTest::keyClicks(child<QComboBox>(m_tab, "ComboBoxBrowser")->lineEdit(), QStringLiteral("http://127.0.0.1:9/"));
    EXPECT_EQ(child<QComboBox>(m_tab, "ComboBoxBrowser")->currentText(), QStringLiteral("http://127.0.0.1:9/"));
}

TEST(WebViewModule, IsLookedForInTheBuildFolderOnlyByProgramsInsideItThenBesideTheProgram)
{
    const QString name = QStringLiteral("promptwright-webview.so");
    const QString buildFolder = QStringLiteral(PW_BUILD_DIR);
    for (const QString &program : {buildFolder, buildFolder + QStringLiteral("/tests")}) {
        EXPECT_EQ(WebView::moduleCandidates(program).constFirst(), buildFolder + QLatin1Char('/') + name);
    }
    const QStringList installed = WebView::moduleCandidates(QStringLiteral("/opt/promptwright/bin"));
    for (const QString &candidate : installed) {
        // The slash after the build folder matters: without it, a sibling folder whose name merely
        // begins the same way would count as inside.
        EXPECT_FALSE(candidate.startsWith(buildFolder + QLatin1Char('/'))) << candidate.toStdString();
        EXPECT_NE(candidate, QStringLiteral("/opt/promptwright/") + name);
    }
    // A copied program folder carries the module beside the program, as it carries the window module;
    // then comes the installation's own module folder, found from the program's folder.
    ASSERT_GE(installed.size(), 2);
    EXPECT_EQ(installed.at(0), QStringLiteral("/opt/promptwright/bin/") + name);
    EXPECT_TRUE(installed.at(1).startsWith(QStringLiteral("/opt/promptwright/")));
    EXPECT_TRUE(installed.at(1).endsWith(QStringLiteral("/promptwright/") + name));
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
    // The menu's position is in screen coordinates, so the button's lower left corner is mapped to
    // the screen before comparing.
    EXPECT_EQ(menu->pos(), button->mapToGlobal(QPoint(0, button->height())));
    menu->hide(); // the click that closes the menu
    // On a desktop, pressing the button while its menu is open closes the menu, and the same click
    // then reaches the button. That click must not open the menu again.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(menu->isVisible());
    QTest::mouseClick(button, Qt::LeftButton); // the pair was forgotten: opens again
    ASSERT_TRUE(testsupport::waitUntil([menu] { return menu->isVisible(); }));
    menu->hide();
}

TEST(AddressHistory, MoveToTop_RemovesEveryEqualLineCaseSensitively)
{
    // Both lines "a" go and one comes back on top, while "A" counts as a different address and
    // stays behind "b".
    const QStringList lines{QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("A"), QStringLiteral("a")};
    EXPECT_EQ(AddressHistory::moveToTop(lines, QStringLiteral("a")),
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("A")}));
}

} // namespace

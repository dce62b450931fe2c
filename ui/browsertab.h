// The "Browser" tab: an address box with its history, and the embedded web view, which is created
// only when the tab is first shown or a navigation is asked for, so that starting the program does
// not start the browser engine.
#pragma once

#include "jobs/promptsource.h"

#include <memory>
#include <QLatin1StringView>
#include <QWidget>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class WebView;

inline constexpr QLatin1StringView BrowserHomeUrl{"https://www.bing.com/"};

class BrowserTab final : public QWidget
{
    Q_OBJECT

public:
    explicit BrowserTab(QWidget *parent = nullptr);
    ~BrowserTab() override;

    // The folder of the history file and of the web view's stored data; ends with a separator.
    void setDataFolder(const QString &dataFolder);

    // HistoryEkle ("add to history"): moves a non-empty address to the top of history.txt, then
    // refills the address box's list.
    void HistoryEkle(const QString &address);
    // Hands the address to the web view as it is, creating the view first when needed.
    void navigate(const QString &address);
    // The web view, created on first use; nullptr when the browser engine is not available.
    WebView *browser();
    bool hasBrowser() const { return m_webView != nullptr; }

    // The browser capture of a "[BROWSER=" prompt, all on the user-interface thread. The page's
    // markup is asked for with runCaptureScript; its result reaches EdgeBrowser1ExecuteScript as
    // JSON text and, when it is a page, fills CapturedPage. Without a web view no result comes.
    void runCaptureScript();
    // The browser's side of a page capture, each step to be run on this tab's thread. Its navigation
    // throws AppError, with the reason, when the browser engine is not available.
    BrowserCaptureSteps captureSteps();
    void EdgeBrowser1ExecuteScript(const QString &jsonResult);
    // The markup the last capture script brought back.
    const QString &capturedPage() const { return CapturedPage; }
    void clearCapturedPage() { CapturedPage.clear(); }
    // Shows address in the address box, as a run that opens a page does.
    void showAddress(const QString &address);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString CapturedPage;
    // The controls; the comment gives each one's object name, which tests find it by.
    QComboBox *m_addressBox;          // ComboBoxBrowser
    QPushButton *m_goButton;          // ButtonGo
    QToolButton *m_historyMenuButton; // Button4
    QMenu *m_historyMenu;             // PopupMenuURL
    QAction *m_clearHistoryAction;    // ClearURLList1
    QWidget *m_viewWidget = nullptr;  // EdgeBrowser1: the web view's widget once it exists

    void ButtonGoClick();
    void Button4Click();
    void ClearURLList1Click();
    bool ComboBoxBrowserKeyPress(int key);
    QString historyFile() const;

    QString m_dataFolder;
    QVBoxLayout *m_layout;
    QLabel *m_viewSlot; // holds the view's place; says why when the engine cannot be loaded
    std::unique_ptr<WebView> m_webView;
};

// The "Browser" tab: an address box with its history, and the embedded web view, which is created
// only when the tab is first shown or a navigation is asked for, so that starting the program does
// not start the browser engine.
#pragma once

#include <QLatin1StringView>
#include <QWidget>

class QComboBox;
class QMenu;
class QAction;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class QWebEngineProfile;
class QWebEngineView;

inline constexpr QLatin1StringView BrowserHomeUrl{"https://www.bing.com/"};

class BrowserTab final : public QWidget
{
    Q_OBJECT

public:
    explicit BrowserTab(QWidget *parent = nullptr);
    ~BrowserTab() override;

    // The folder of the history file and of the web view's stored data; ends with a separator.
    void setDataFolder(const QString &dataFolder);

    // Moves a non-empty address to the top of history.txt, then refills the address box's list.
    void HistoryEkle(const QString &address);
    // Hands the address to the web view as it is, creating the view first when needed.
    void navigate(const QString &address);
    // The web view, created on first use.
    QWebEngineView *browser();
    bool hasBrowser() const { return EdgeBrowser1 != nullptr; }

    QComboBox *ComboBoxBrowser;
    QPushButton *ButtonGo;
    QToolButton *Button4;
    QMenu *PopupMenuURL;
    QAction *ClearURLList1;
    QWebEngineView *EdgeBrowser1 = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ButtonGoClick();
    void Button4Click();
    void ClearURLList1Click();
    bool ComboBoxBrowserKeyPress(int key);
    QString historyFile() const;

    QString m_dataFolder;
    QVBoxLayout *m_layout;
    QWebEngineProfile *m_profile = nullptr;
};

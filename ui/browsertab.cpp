#include "ui/browsertab.h"

#include "ui/addresshistory.h"
#include "ui/icons.h"
#include "ui/popupmenu.h"

#include <QComboBox>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

BrowserTab::BrowserTab(QWidget *parent) : QWidget(parent)
{
    ComboBoxBrowser = new QComboBox(this);
    ComboBoxBrowser->setObjectName(QStringLiteral("ComboBoxBrowser"));
    ComboBoxBrowser->setEditable(true);
    ComboBoxBrowser->setInsertPolicy(QComboBox::NoInsert);
    ComboBoxBrowser->setMaxVisibleItems(20);
    ComboBoxBrowser->addItem(BrowserHomeUrl);
    ComboBoxBrowser->setEditText(BrowserHomeUrl);
    // The box forwards keys to its line edit itself, so the Enter key is watched on both.
    ComboBoxBrowser->installEventFilter(this);
    ComboBoxBrowser->lineEdit()->installEventFilter(this);

    ButtonGo = new QPushButton(Icons::get(QStringLiteral("go")), QStringLiteral("Go"), this);
    ButtonGo->setObjectName(QStringLiteral("ButtonGo"));
    Button4 = new QToolButton(this);
    Button4->setObjectName(QStringLiteral("Button4"));
    Button4->setArrowType(Qt::DownArrow);

    PopupMenuURL = new QMenu(this);
    PopupMenuURL->setObjectName(QStringLiteral("PopupMenuURL"));
    ClearURLList1 = PopupMenuURL->addAction(QStringLiteral("Clear URL List"));
    ClearURLList1->setObjectName(QStringLiteral("ClearURLList1"));

    m_layout = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    bar->addWidget(ComboBoxBrowser, 1);
    bar->addWidget(ButtonGo);
    bar->addWidget(Button4);
    m_layout->addLayout(bar);
    m_layout->addStretch(1);

    connect(ButtonGo, &QPushButton::clicked, this, &BrowserTab::ButtonGoClick);
    connect(Button4, &QToolButton::clicked, this, &BrowserTab::Button4Click);
    connect(ClearURLList1, &QAction::triggered, this, &BrowserTab::ClearURLList1Click);
}

BrowserTab::~BrowserTab()
{
    // The page must go before its profile.
    delete EdgeBrowser1;
    EdgeBrowser1 = nullptr;
    delete m_profile;
}

void BrowserTab::setDataFolder(const QString &dataFolder)
{
    m_dataFolder = dataFolder;
}

QString BrowserTab::historyFile() const
{
    return m_dataFolder + QStringLiteral("history.txt");
}

QWebEngineView *BrowserTab::browser()
{
    if (!EdgeBrowser1) {
        // A named profile keeps cookies and storage on disk, in the data folder.
        m_profile = new QWebEngineProfile(QStringLiteral("Promptwright"));
        m_profile->setPersistentStoragePath(m_dataFolder);
        m_profile->setCachePath(m_dataFolder);
        EdgeBrowser1 = new QWebEngineView(this);
        EdgeBrowser1->setObjectName(QStringLiteral("EdgeBrowser1"));
        EdgeBrowser1->setPage(new QWebEnginePage(m_profile, EdgeBrowser1));
        delete m_layout->takeAt(1); // the stretch that held the place
        m_layout->addWidget(EdgeBrowser1, 1);
    }
    return EdgeBrowser1;
}

void BrowserTab::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    browser();
}

void BrowserTab::HistoryEkle(const QString &address)
{
    QStringList lines = AddressHistory::read(historyFile());
    if (!address.isEmpty()) {
        lines = AddressHistory::moveToTop(lines, address);
        AddressHistory::write(historyFile(), lines);
    }
    const QString text = ComboBoxBrowser->currentText();
    ComboBoxBrowser->clear();
    ComboBoxBrowser->addItems(lines);
    ComboBoxBrowser->setEditText(text);
}

void BrowserTab::navigate(const QString &address)
{
    browser()->setUrl(QUrl(address));
}

void BrowserTab::ButtonGoClick()
{
    HistoryEkle(ComboBoxBrowser->currentText());
    navigate(ComboBoxBrowser->currentText());
}

bool BrowserTab::ComboBoxBrowserKeyPress(int key)
{
    if (key != Qt::Key_Return && key != Qt::Key_Enter) {
        return false;
    }
    ButtonGoClick();
    return true;
}

bool BrowserTab::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == ComboBoxBrowser || watched == ComboBoxBrowser->lineEdit()) && event->type() == QEvent::KeyPress &&
        ComboBoxBrowserKeyPress(static_cast<QKeyEvent *>(event)->key())) {
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void BrowserTab::Button4Click()
{
    PopupBelowButton(Button4, PopupMenuURL);
}

void BrowserTab::ClearURLList1Click()
{
    QFile::remove(historyFile());
    HistoryEkle(QString());
}

#include "ui/browsertab.h"

#include "base/error.h"
#include "base/translation.h"
#include "jobs/promptsource.h"
#include "ui/addresshistory.h"
#include "ui/icons.h"
#include "ui/popupmenu.h"
#include "ui/slotguard.h"
#include "ui/webview.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

BrowserTab::BrowserTab(QWidget *parent) : QWidget(parent)
{
    ComboBoxBrowser = new QComboBox(this);
    ComboBoxBrowser->setObjectName(QStringLiteral("ComboBoxBrowser"));
    ComboBoxBrowser->setEditable(true);
    ComboBoxBrowser->setInsertPolicy(QComboBox::NoInsert);
    ComboBoxBrowser->setMaxVisibleItems(20);
    // Enter goes to the address as typed, never to a history entry that merely begins with it.
    ComboBoxBrowser->setCompleter(nullptr);
    // A long address in the history must not widen the window.
    ComboBoxBrowser->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    ComboBoxBrowser->setMinimumContentsLength(12);
    ComboBoxBrowser->addItem(BrowserHomeUrl);
    ComboBoxBrowser->setEditText(BrowserHomeUrl);
    // The box forwards keys to its line edit itself, so the Enter key is watched on both.
    ComboBoxBrowser->installEventFilter(this);
    ComboBoxBrowser->lineEdit()->installEventFilter(this);

    ButtonGo = new QPushButton(Icons::get(QStringLiteral("go")), Tr("Go"), this);
    ButtonGo->setObjectName(QStringLiteral("ButtonGo"));
    Button4 = new QToolButton(this);
    Button4->setObjectName(QStringLiteral("Button4"));
    Button4->setArrowType(Qt::DownArrow);
    Button4->setToolTip(QStringLiteral("URL List"));
    Button4->setAccessibleName(QStringLiteral("URL List"));

    PopupMenuURL = new QMenu(this);
    PopupMenuURL->setObjectName(QStringLiteral("PopupMenuURL"));
    ClearURLList1 = PopupMenuURL->addAction(Tr("Clear URL List"));
    ClearURLList1->setObjectName(QStringLiteral("ClearURLList1"));

    m_layout = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    bar->addWidget(ComboBoxBrowser, 1);
    bar->addWidget(ButtonGo);
    bar->addWidget(Button4);
    m_layout->addLayout(bar);
    m_viewSlot = new QLabel(this);
    m_viewSlot->setAlignment(Qt::AlignCenter);
    m_viewSlot->setWordWrap(true);
    m_layout->addWidget(m_viewSlot, 1);

    connect(ButtonGo, &QPushButton::clicked, this, SlotGuard::slot(this, &BrowserTab::ButtonGoClick));
    connect(Button4, &QToolButton::clicked, this, SlotGuard::slot(this, &BrowserTab::Button4Click));
    connect(ClearURLList1, &QAction::triggered, this, SlotGuard::slot(this, &BrowserTab::ClearURLList1Click));
}

BrowserTab::~BrowserTab()
{
    // The view goes before the tab's other children.
    m_webView.reset();
}

void BrowserTab::setDataFolder(const QString &dataFolder)
{
    m_dataFolder = dataFolder;
}

QString BrowserTab::historyFile() const
{
    return m_dataFolder + QStringLiteral("history.txt");
}

WebView *BrowserTab::browser()
{
    if (!m_webView && m_viewSlot->text().isEmpty()) {
        try {
            m_webView = WebView::create(m_dataFolder, this);
        } catch (const AppError &error) {
            m_viewSlot->setText(TranslateMessage(error.message())); // shown once, in the tab itself
            return nullptr;
        }
        EdgeBrowser1 = m_webView->widget();
        EdgeBrowser1->setObjectName(QStringLiteral("EdgeBrowser1"));
        delete m_layout->replaceWidget(m_viewSlot, EdgeBrowser1); // the slot's layout item is ours to free
        m_viewSlot->hide();
    }
    return m_webView.get();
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
    if (WebView *view = browser()) {
        view->navigate(QUrl(address));
    }
}

void BrowserTab::runCaptureScript()
{
    WebView *view = m_webView.get();
    if (view == nullptr || !view->hasLoaded()) {
        return;
    }
    view->runJavaScript(
        QStringLiteral("encodeURI(document.documentElement.outerHTML)"),
        [tab = QPointer<BrowserTab>(this)](const QVariant &result) {
            // The script's value as JSON text: a quoted string, or null when it gave none.
            const QByteArray json =
                QJsonDocument(QJsonArray{QJsonValue::fromVariant(result)}).toJson(QJsonDocument::Compact);
            if (tab) {
                SlotGuard::guarded(
                    [&] { tab->EdgeBrowser1ExecuteScript(QString::fromUtf8(json.mid(1, json.size() - 2))); });
            }
        });
}

BrowserCaptureSteps BrowserTab::captureSteps()
{
    BrowserCaptureSteps steps;
    // A capture without a browser would only wait for a page that never comes: the run fails at once,
    // with the reason the tab shows.
    steps.navigate = [this](const QString &address) {
        if (browser() == nullptr) {
            throw AppError(m_viewSlot->text());
        }
        navigate(address);
    };
    steps.clearCapturedPage = [this] { CapturedPage.clear(); };
    steps.runCaptureScript = [this] { runCaptureScript(); };
    steps.capturedPage = [this] { return CapturedPage; };
    return steps;
}

void BrowserTab::EdgeBrowser1ExecuteScript(const QString &jsonResult)
{
    if (std::optional<QString> page = decodeCapturedResult(jsonResult)) {
        CapturedPage = *page;
    }
}

void BrowserTab::ButtonGoClick()
{
    const QString address = ComboBoxBrowser->currentText();
    // A history that cannot be written is reported; the page is opened all the same.
    SlotGuard::guarded([&] { HistoryEkle(address); });
    navigate(address);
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
    if ((watched == ComboBoxBrowser || watched == ComboBoxBrowser->lineEdit()) && event->type() == QEvent::KeyPress) {
        bool consumed = false;
        SlotGuard::guarded([&] { consumed = ComboBoxBrowserKeyPress(static_cast<QKeyEvent *>(event)->key()); });
        if (consumed) {
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void BrowserTab::Button4Click()
{
    PopupBelowButton(Button4, PopupMenuURL);
}

void BrowserTab::ClearURLList1Click()
{
    QFile file(historyFile());
    if (file.exists() && !file.remove()) {
        // The list stays as it is: it still is the history.
        throw AppError(QStringLiteral("Cannot delete %1: %2").arg(file.fileName(), file.errorString()));
    }
    HistoryEkle(QString());
}

void BrowserTab::showAddress(const QString &address)
{
    ComboBoxBrowser->setEditText(address);
}

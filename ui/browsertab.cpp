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
    m_addressBox = new QComboBox(this);
    m_addressBox->setObjectName(QStringLiteral("ComboBoxBrowser"));
    m_addressBox->setEditable(true);
    m_addressBox->setInsertPolicy(QComboBox::NoInsert);
    m_addressBox->setMaxVisibleItems(20);
    // Enter goes to the address as typed, never to a history entry that merely begins with it.
    m_addressBox->setCompleter(nullptr);
    // A long address in the history must not widen the window.
    m_addressBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_addressBox->setMinimumContentsLength(12);
    m_addressBox->addItem(BrowserHomeUrl);
    m_addressBox->setEditText(BrowserHomeUrl);
    // The box forwards keys to its line edit itself, so the Enter key is watched on both.
    m_addressBox->installEventFilter(this);
    m_addressBox->lineEdit()->installEventFilter(this);

    m_goButton = new QPushButton(Icons::get(QStringLiteral("go")), Tr("Go"), this);
    m_goButton->setObjectName(QStringLiteral("ButtonGo"));
    m_historyMenuButton = new QToolButton(this);
    m_historyMenuButton->setObjectName(QStringLiteral("Button4"));
    m_historyMenuButton->setArrowType(Qt::DownArrow);
    m_historyMenuButton->setToolTip(Tr("URL List"));
    m_historyMenuButton->setAccessibleName(QStringLiteral("URL List"));

    m_historyMenu = new QMenu(this);
    m_historyMenu->setObjectName(QStringLiteral("PopupMenuURL"));
    m_clearHistoryAction = m_historyMenu->addAction(Tr("Clear URL List"));
    m_clearHistoryAction->setObjectName(QStringLiteral("ClearURLList1"));

    m_layout = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    bar->addWidget(m_addressBox, 1);
    bar->addWidget(m_goButton);
    bar->addWidget(m_historyMenuButton);
    m_layout->addLayout(bar);
    m_viewSlot = new QLabel(this);
    m_viewSlot->setAlignment(Qt::AlignCenter);
    m_viewSlot->setWordWrap(true);
    m_layout->addWidget(m_viewSlot, 1);

    connect(m_goButton, &QPushButton::clicked, this, SlotGuard::slot(this, &BrowserTab::ButtonGoClick));
    connect(m_historyMenuButton, &QToolButton::clicked, this, SlotGuard::slot(this, &BrowserTab::Button4Click));
    connect(m_clearHistoryAction, &QAction::triggered, this, SlotGuard::slot(this, &BrowserTab::ClearURLList1Click));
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
        m_viewWidget = m_webView->widget();
        m_viewWidget->setObjectName(QStringLiteral("EdgeBrowser1"));
        delete m_layout->replaceWidget(m_viewSlot, m_viewWidget); // the slot's layout item is ours to free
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
    const QString text = m_addressBox->currentText();
    m_addressBox->clear();
    m_addressBox->addItems(lines);
    m_addressBox->setEditText(text);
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
    const QString address = m_addressBox->currentText();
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
    if ((watched == m_addressBox || watched == m_addressBox->lineEdit()) && event->type() == QEvent::KeyPress) {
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
    PopupBelowButton(m_historyMenuButton, m_historyMenu);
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
    m_addressBox->setEditText(address);
}

#include "windows/newversion.h"

#include "config/makeraddresses.h"
#include "i18n/language.h"
#include "platform/shell.h"
#include "ui/icons.h"
#include "ui/linklabel.h"
#include "ui/pixelfont.h"
#include "ui/slotguard.h"

#include <QBoxLayout>
#include <QCursor>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

namespace {

constexpr int ClientWidth = 320;
constexpr int ClientHeight = 68;
constexpr int Margin = 5;
constexpr int AnimationMs = 100;

} // namespace

TNewVer::TNewVer(QString NewVersionText, QString NewVersionUrl, const QString &productName, QWidget *mainWindow)
    : QWidget(mainWindow, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_newVersionText(std::move(NewVersionText)), m_newVersionUrl(std::move(NewVersionUrl)), m_mainWindow(mainWindow)
{
    buildWindow();
    Image1->setPixmap(Icons::appIcon().pixmap(QSize(48, 48), devicePixelRatioF()));
    const QScreen *primary = QGuiApplication::primaryScreen();
    const QRect screen = primary ? primary->geometry() : QRect(0, 0, 1024, 768);
    setGeometry(screen.x() + screen.width() - ClientWidth - Margin, screen.y() + Margin, ClientWidth, ClientHeight);
    Label1->setText(Translate(QStringLiteral("UPDATE AVAILABLE")));
    Label2->setText(Translate(QStringLiteral("Click to download")) + QLatin1Char(' ') + productName + QLatin1Char(' ') +
                    m_newVersionText);
    TimerStart->start();
    TimerClose->start();
    TimerLink->start();
}

void TNewVer::buildWindow()
{
    setObjectName(QStringLiteral("NewVer"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    outer->addWidget(Panel1);
    auto *row = new QHBoxLayout(Panel1);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(2);

    Image1 = new QLabel(Panel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setFixedSize(60, 60);
    Image1->setAlignment(Qt::AlignCenter);
    row->addWidget(Image1);

    Panel2 = new QFrame(Panel1);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    auto *texts = new QVBoxLayout(Panel2);
    texts->setContentsMargins(0, 0, 0, 0);
    Label1 = new QLabel(Panel2);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setTextFormat(Qt::PlainText);
    Label1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    setPixelFont(Label1, 13, {.bold = true});
    Label2 = new LinkLabel(Panel2);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setAlignment(Qt::AlignCenter);
    Label2->setWordWrap(true);
    setPixelFont(Label2, 13);
    QFont underlined = Label2->font();
    underlined.setUnderline(true);
    Label2->setFont(underlined);
    texts->addWidget(Label1);
    texts->addWidget(Label2, 1);
    row->addWidget(Panel2, 1);

    Panel3 = new QFrame(Panel1);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setFixedWidth(22);
    auto *closeColumn = new QVBoxLayout(Panel3);
    closeColumn->setContentsMargins(0, 0, 0, 0);
    Button1 = new QToolButton(Panel3);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setFixedSize(22, 22);
    Button1->setCursor(Qt::PointingHandCursor);
    Button1->setIcon(Icons::get(QStringLiteral("close")));
    Button1->setAutoRaise(true);
    closeColumn->addWidget(Button1);
    closeColumn->addStretch(1);
    row->addWidget(Panel3);

    TimerStart = new QTimer(this);
    TimerStart->setObjectName(QStringLiteral("TimerStart"));
    TimerStart->setInterval(1);
    TimerClose = new QTimer(this);
    TimerClose->setObjectName(QStringLiteral("TimerClose"));
    TimerClose->setInterval(1000);
    TimerLink = new QTimer(this);
    TimerLink->setObjectName(QStringLiteral("TimerLink"));
    TimerLink->setInterval(100);
    m_animation = new QPropertyAnimation(this, "geometry", this);
    m_animation->setDuration(AnimationMs);

    connect(TimerStart, &QTimer::timeout, this, SlotGuard::slot(this, &TNewVer::TimerStartTimer));
    connect(TimerClose, &QTimer::timeout, this, SlotGuard::slot(this, &TNewVer::TimerCloseTimer));
    connect(TimerLink, &QTimer::timeout, this, SlotGuard::slot(this, &TNewVer::TimerLinkTimer));
    Label2->onClick = [this] { Label2Click(); };
    connect(Button1, &QToolButton::clicked, this, &QWidget::close);

    // Presses and moves on the picture, the heading and the panels reach the window itself, which drags.
    installEventFilter(this);
}

void TNewVer::animate(bool show)
{
    const QRect full = geometry();
    const QRect centreLine(full.center().x(), full.y(), 1, full.height());
    m_animation->stop();
    disconnect(m_animation, &QPropertyAnimation::finished, this, nullptr);
    m_animation->setStartValue(show ? centreLine : full);
    m_animation->setEndValue(show ? full : centreLine);
    if (!show) {
        connect(m_animation, &QPropertyAnimation::finished, this, [this, full] {
            close();
            setGeometry(full);
        });
    }
    m_animation->start();
}

void TNewVer::TimerStartTimer()
{
    TimerStart->stop();
    show();
    animate(true);
    if (m_mainWindow) {
        m_mainWindow->activateWindow(); // a window manager that refuses is not an error
    }
}

void TNewVer::TimerCloseTimer()
{
    --CloseCountdown;
    if (CloseCountdown > 0) {
        return;
    }
    TimerClose->stop();
    if (isVisible()) {
        animate(false);
    } else {
        close();
    }
}

void TNewVer::TimerLinkTimer()
{
    const bool over = Label2->isVisible() && Label2->rect().contains(Label2->mapFromGlobal(QCursor::pos()));
    QPalette colours = Label2->palette();
    colours.setColor(QPalette::WindowText,
                     QGuiApplication::palette().color(over ? QPalette::Highlight : QPalette::WindowText));
    Label2->setPalette(colours);
}

void TNewVer::Label2Click()
{
    const QString address = m_newVersionUrl.isEmpty() ? HomePageUrl() : m_newVersionUrl;
    Shell::openUrl(QUrl(address)); // a failure to open it is ignored; the notice closes anyway
    close();
}

bool TNewVer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this) {
        drag.handle(this, event);
    }
    return QWidget::eventFilter(watched, event);
}

/*
 * Puts up a small notice about a newer release and takes it away again, driven by three timers.
 * The constructor builds the widgets, places the window and starts the timers, but nothing shows
 * until the event loop delivers the first tick of the show timer. The close timer counts down a
 * static counter that notices share, and the hover timer recolours the link. The two timed
 * transitions go through animate(), while the close button and the link close the window directly.
 * The window filters its own events to feed the drag helper.
 */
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
    // Must come first: the lines below write to the labels and timers through pointers that are
    // null until buildWindow() has run.
    buildWindow();
    m_programIcon->setPixmap(Icons::appIcon().pixmap(QSize(48, 48), devicePixelRatioF()));
    const QScreen *primary = QGuiApplication::primaryScreen();
    // Without a primary screen a 1024x768 area stands in, which puts the notice at x = 1024 - 320
    // - 5 = 699 and y = 5.
    const QRect screen = primary ? primary->geometry() : QRect(0, 0, 1024, 768);
    setGeometry(screen.x() + screen.width() - ClientWidth - Margin, screen.y() + Margin, ClientWidth, ClientHeight);
    m_heading->setText(Translate(QStringLiteral("UPDATE AVAILABLE")));
    m_downloadLink->setText(Translate(QStringLiteral("Click to download")) + QLatin1Char(' ') + productName +
                            QLatin1Char(' ') + m_newVersionText);
    // Starting the timers shows nothing yet; their ticks arrive once control is back in the event
    // loop, after the caller has finished its own work.
    m_showTimer->start();
    m_closeTimer->start();
    m_hoverTimer->start();
}

void TNewVer::buildWindow()
{
    setObjectName(QStringLiteral("NewVer"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_frame = new QFrame(this);
    m_frame->setObjectName(QStringLiteral("Panel1"));
    m_frame->setFrameStyle(QFrame::Panel | QFrame::Raised);
    outer->addWidget(m_frame);
    auto *row = new QHBoxLayout(m_frame);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(2);

    m_programIcon = new QLabel(m_frame);
    m_programIcon->setObjectName(QStringLiteral("Image1"));
    m_programIcon->setFixedSize(60, 60);
    m_programIcon->setAlignment(Qt::AlignCenter);
    row->addWidget(m_programIcon);

    m_textColumn = new QFrame(m_frame);
    m_textColumn->setObjectName(QStringLiteral("Panel2"));
    auto *texts = new QVBoxLayout(m_textColumn);
    texts->setContentsMargins(0, 0, 0, 0);
    m_heading = new QLabel(m_textColumn);
    m_heading->setObjectName(QStringLiteral("Label1"));
    m_heading->setTextFormat(Qt::PlainText);
    m_heading->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    setPixelFont(m_heading, 13, {.bold = true});
    m_downloadLink = new LinkLabel(m_textColumn);
    m_downloadLink->setObjectName(QStringLiteral("Label2"));
    m_downloadLink->setAlignment(Qt::AlignCenter);
    m_downloadLink->setWordWrap(true);
    setPixelFont(m_downloadLink, 13);
    // The underline goes onto a copy of the font taken after setPixelFont(), so the pixel size set
    // there is kept.
    QFont underlined = m_downloadLink->font();
    underlined.setUnderline(true);
    m_downloadLink->setFont(underlined);
    texts->addWidget(m_heading);
    texts->addWidget(m_downloadLink, 1);
    row->addWidget(m_textColumn, 1);

    m_closeColumn = new QFrame(m_frame);
    m_closeColumn->setObjectName(QStringLiteral("Panel3"));
    m_closeColumn->setFixedWidth(22);
    auto *closeColumn = new QVBoxLayout(m_closeColumn);
    closeColumn->setContentsMargins(0, 0, 0, 0);
    m_closeButton = new QToolButton(m_closeColumn);
    m_closeButton->setObjectName(QStringLiteral("Button1"));
    m_closeButton->setFixedSize(22, 22);
    m_closeButton->setCursor(Qt::PointingHandCursor);
    m_closeButton->setIcon(Icons::get(QStringLiteral("close")));
    m_closeButton->setAutoRaise(true);
    closeColumn->addWidget(m_closeButton);
    closeColumn->addStretch(1);
    row->addWidget(m_closeColumn);

    m_showTimer = new QTimer(this);
    m_showTimer->setObjectName(QStringLiteral("TimerStart"));
    m_showTimer->setInterval(1);
    m_closeTimer = new QTimer(this);
    m_closeTimer->setObjectName(QStringLiteral("TimerClose"));
    m_closeTimer->setInterval(1000);
    m_hoverTimer = new QTimer(this);
    m_hoverTimer->setObjectName(QStringLiteral("TimerLink"));
    m_hoverTimer->setInterval(100);
    // One animation object serves both directions, so animate() has to stop it and drop the
    // previous finished handler before each run.
    m_animation = new QPropertyAnimation(this, "geometry", this);
    m_animation->setDuration(AnimationMs);

    connect(m_showTimer, &QTimer::timeout, this, SlotGuard::slot(this, &TNewVer::TimerStartTimer));
    connect(m_closeTimer, &QTimer::timeout, this, SlotGuard::slot(this, &TNewVer::TimerCloseTimer));
    connect(m_hoverTimer, &QTimer::timeout, this, SlotGuard::slot(this, &TNewVer::TimerLinkTimer));
    m_downloadLink->onClick = [this] { Label2Click(); };
    connect(m_closeButton, &QToolButton::clicked, this, &QWidget::close);

    // Presses and moves on the picture, the heading and the panels reach the window itself, which drags.
    installEventFilter(this);
}

void TNewVer::animate(bool show)
{
    // The current geometry is taken as the full size, so the window must have its final placement
    // when this is called. With the notice at x = 1595 and 320 wide, the centre is (1595 + 1914) /
    // 2 = 1754, and the line is 1 pixel wide there at the same height.
    const QRect full = geometry();
    const QRect centreLine(full.center().x(), full.y(), 1, full.height());
    m_animation->stop();
    // Removes the closing handler of an earlier collapse, which would otherwise close the notice
    // at the end of an expansion.
    disconnect(m_animation, &QPropertyAnimation::finished, this, nullptr);
    m_animation->setStartValue(show ? centreLine : full);
    m_animation->setEndValue(show ? full : centreLine);
    if (!show) {
        // The window is closed before its full geometry is put back, so the jump to full size is
        // not seen and a later animate() again starts from the right rectangle.
        connect(m_animation, &QPropertyAnimation::finished, this, [this, full] {
            close();
            setGeometry(full);
        });
    }
    m_animation->start();
}

void TNewVer::TimerStartTimer()
{
    // The timer repeats by default; stopping it here makes this a single event.
    m_showTimer->stop();
    show();
    animate(true);
    if (m_mainWindow) {
        m_mainWindow->activateWindow(); // a window manager that refuses is not an error
    }
}

void TNewVer::TimerCloseTimer()
{
    // Eleven ticks bring the counter from 11 to 0, and the eleventh closes the notice. The counter
    // is not reset for a later notice, which gets just the seconds left; once it has reached 0,
    // the next notice goes to -1 on its first tick and closes after one second.
    --s_closeCountdown;
    if (s_closeCountdown > 0) {
        return;
    }
    m_closeTimer->stop();
    if (isVisible()) {
        animate(false);
    } else {
        close();
    }
}

void TNewVer::TimerLinkTimer()
{
    // The pointer position is polled on each tick, so leaving the link is noticed within about 100
    // ms. The colours are read from the application palette each time, which also picks up a
    // changed theme.
    const bool over =
        m_downloadLink->isVisible() && m_downloadLink->rect().contains(m_downloadLink->mapFromGlobal(QCursor::pos()));
    QPalette colours = m_downloadLink->palette();
    colours.setColor(QPalette::WindowText,
                     QGuiApplication::palette().color(over ? QPalette::Highlight : QPalette::WindowText));
    m_downloadLink->setPalette(colours);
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
        // The helper just observes: the base class result is returned, so the event still goes on
        // to its normal handling.
        m_drag.handle(this, event);
    }
    return QWidget::eventFilter(watched, event);
}

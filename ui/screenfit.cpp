/*
 * Computes a client rectangle whose frame also fits the screen's available area, and applies it to
 * a window. Both entry points pass the screen area, frame margins and minimum size through
 * fitted(), which does the arithmetic without touching a window.
 */
#include "ui/screenfit.h"

#include <algorithm>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace ScreenFit {
namespace {

// Common title bars are up to about 32 pixels high, borders a few pixels wide.
const QMargins FrameAllowance{4, 32, 4, 4};

QScreen *screenOf(const QWidget *window)
{
    QScreen *screen = window->screen();
    return screen ? screen : QGuiApplication::primaryScreen();
}

} // namespace

QMargins frameMargins(const QWidget *window)
{
    if (window->testAttribute(Qt::WA_WState_Created) && window->isVisible()) {
        const QRect frame = window->frameGeometry();
        const QRect client = window->geometry();
        const QMargins margins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                               frame.bottom() - client.bottom());
        // All-zero margins count as a frame not known yet, so the allowance is used instead.
        if (margins != QMargins()) {
            return margins;
        }
    }
    return FrameAllowance;
}

QRect fitted(const QRect &available, const QMargins &frame, QSize preferred, QSize minimum, const QRect &current,
             bool centre)
{
    // For a 1920x1080 area at 0,0 and margins 4, 32, 4, 4, the room is 1912x1044 at 4,32; an
    // 800x600 window is then centred at 560,254.
    const QRect room = available.marginsRemoved(frame);
    // The smaller of what the window wants and the room, but never below its minimum size: a minimum
    // larger than the screen then keeps the window's top-left corner (its title and menu) visible.
    const QSize size(std::max(std::min(preferred.width(), room.width()), minimum.width()),
                     std::max(std::min(preferred.height(), room.height()), minimum.height()));
    QRect placed(centre ? QPoint(room.left() + (room.width() - size.width()) / 2,
                                 room.top() + (room.height() - size.height()) / 2)
                        : current.topLeft(),
                 size);
    if (placed.right() > room.right()) {
        placed.moveRight(room.right());
    }
    if (placed.bottom() > room.bottom()) {
        placed.moveBottom(room.bottom());
    }
    // Left and top are corrected last so that they win when the window is larger than the room. In
    // that example a width of 2000 is first moved to left -84, then back to 4.
    if (placed.left() < room.left()) {
        placed.moveLeft(room.left());
    }
    if (placed.top() < room.top()) {
        placed.moveTop(room.top());
    }
    return placed;
}

void centre(QWidget *window, QSize preferred)
{
    if (const QScreen *screen = screenOf(window)) {
        window->setGeometry(fitted(screen->availableGeometry(), frameMargins(window), preferred,
                                   window->minimumSizeHint().expandedTo(window->minimumSize()), window->geometry(),
                                   true));
    } else {
        window->resize(preferred);
    }
}

void keepOnScreen(QWidget *window)
{
    const QScreen *screen = screenOf(window);
    // A maximized or full-screen window has its geometry set by the window system, so it is left
    // alone.
    if (screen == nullptr || window->isMaximized() || window->isFullScreen()) {
        return;
    }
    const QRect current = window->geometry();
    const QRect placed = fitted(screen->availableGeometry(), frameMargins(window), current.size(),
                                window->minimumSizeHint().expandedTo(window->minimumSize()), current, false);
    if (placed != current) {
        window->setGeometry(placed);
    }
}

} // namespace ScreenFit

/*
 * Moves a window by the distance the mouse travels between events while a button other than the
 * right one is held.
 */
#include "windows/windowdrag.h"

#include <QMouseEvent>
#include <QWidget>

void WindowDrag::handle(QWidget *window, const QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto *mouse = static_cast<const QMouseEvent *>(event);
        if (mouse->button() == Qt::RightButton) {
            return;
        }
        dragging = true;
        const QPoint p = mouse->globalPosition().toPoint();
        dx = p.x();
        dy = p.y();
        return;
    }
    case QEvent::MouseMove: {
        if (!dragging) {
            return;
        }
        const QPoint p = static_cast<const QMouseEvent *>(event)->globalPosition().toPoint();
        // With the window at x = 100, a mouse going from 500 to 507 moves it to 107; storing 507
        // afterwards keeps that distance from being counted twice.
        window->move(window->x() + p.x() - dx, window->y() + p.y() - dy);
        dx = p.x();
        dy = p.y();
        return;
    }
    case QEvent::MouseButtonRelease:
        dragging = false;
        return;
    default:
        return;
    }
}

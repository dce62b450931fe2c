// Moving a borderless or tool window by dragging its surface: the window and the parts named for it
// forward their mouse events here. The right button does not drag.
#pragma once

#include <QPoint>

class QEvent;
class QWidget;

struct WindowDrag
{
    bool dragging = false;
    int dx = 0; // screen position of the mouse at the last drag step
    int dy = 0;

    // Handles a mouse press, move or release on one of the window's parts; other events are left alone.
    void handle(QWidget *window, const QEvent *event);
};

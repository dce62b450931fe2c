// A label that reads as a web link (underlined, hand cursor) and runs its click handler when the
// left button is released over it.
#pragma once

#include <functional>
#include <QLabel>

class LinkLabel final : public QLabel
{
public:
    explicit LinkLabel(QWidget *parent = nullptr);

    // Runs through the slot guard, so an error never leaves the event handler.
    std::function<void()> onClick;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
};

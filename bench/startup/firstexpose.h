// Ends the process the moment a window is first exposed (drawn on the screen), so that a script can
// time process start to window shown. Tearing down is left out of the figure on purpose: it is not
// part of starting. Before ending it runs an optional report.
#pragma once

#include <cstdio>
#include <functional>
#include <QEvent>
#include <QObject>
#include <QWindow>
#include <unistd.h>

class EndOnFirstExpose final : public QObject
{
public:
    explicit EndOnFirstExpose(QWindow *window, std::function<void()> report = {})
        : QObject(window), m_report(std::move(report))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Expose && static_cast<QWindow *>(watched)->isExposed()) {
            if (m_report) {
                m_report();
            }
            std::fflush(nullptr);
            ::_exit(0);
        }
        return false;
    }

private:
    std::function<void()> m_report;
};

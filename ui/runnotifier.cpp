/*
 * Turns failed runs into notifications without flooding the desktop. The first failure is shown at
 * once and starts a single-shot quiet timer; failures reported while it runs are only counted.
 * When it fires, the count becomes one summary and the timer starts again, or, with nothing
 * counted, the next failure is shown at once.
 */
#include "base/translation.h"
#include "ui/runnotifier.h"

#include <QSystemTrayIcon>
#include <QTimer>
#include <utility>

namespace Notifications {
namespace {
Hook &hook()
{
    // Built on first use, so setHook works however early it is called.
    static Hook h;
    return h;
}
} // namespace

void setHook(Hook h)
{
    hook() = std::move(h);
}
} // namespace Notifications

RunNotifier::RunNotifier(QSystemTrayIcon *tray, QString title, QObject *parent)
    : QObject(parent), m_tray(tray), m_title(std::move(title)), m_quiet(new QTimer(this))
{
    m_quiet->setSingleShot(true);
    m_quiet->setInterval(10000);
    connect(m_quiet, &QTimer::timeout, this, [this] { quietPeriodEnded(); });
}

void RunNotifier::setQuietPeriodMs(int milliseconds)
{
    m_quiet->setInterval(milliseconds);
}

void RunNotifier::taskFailed(const QString &task, const QString &reason)
{
    if (m_quiet->isActive()) {
        // Only the number survives, not the task or reason, and the running timer is not extended.
        ++m_held;
        return;
    }
    QString message = Tr("Task \"%1\" failed").arg(task);
    if (!reason.isEmpty()) {
        message += QStringLiteral(": ") + TranslateMessage(reason);
    }
    notify(message);
    m_quiet->start();
}

void RunNotifier::deliveryFailed(const QString &task, const QString &note)
{
    if (m_quiet->isActive()) {
        ++m_held;
        return;
    }
    notify(Tr("The answer of \"%1\" is written, but its delivery failed: %2").arg(task, TranslateMessage(note)));
    m_quiet->start();
}

void RunNotifier::quietPeriodEnded()
{
    if (m_held == 0) {
        return;
    }
    // Failures at 0, 3 and 7 seconds give one message at 0 and "2 more" at 10, with quiet until
    // 20.
    const int held = std::exchange(m_held, 0);
    notify(held == 1 ? Tr("1 more scheduled run failed; see the Queue tab")
                     : Tr("%1 more scheduled runs failed; see the Queue tab").arg(held));
    m_quiet->start();
}

void RunNotifier::notify(const QString &message)
{
    if (const Notifications::Hook &hook = Notifications::hook()) {
        hook(m_title, message);
        return;
    }
    // Without a tray icon or a hook the message is dropped.
    if (m_tray == nullptr) {
        return;
    }
    // A message needs the icon in the tray; it stays there, and a click brings the window back.
    if (!m_tray->isVisible() && QSystemTrayIcon::isSystemTrayAvailable()) {
        m_tray->show();
    }
    m_tray->showMessage(m_title, message, QSystemTrayIcon::Critical, 15000);
}

// Desktop notifications of failed scheduled runs, through the tray icon (which hands them to the
// desktop's notification service where there is one). A burst of failures does not become a burst of
// notifications: the first is told at once, the ones within the next quiet period are summed up in
// one notification at its end.
#pragma once

#include <functional>
#include <QObject>
#include <QString>

class QSystemTrayIcon;
class QTimer;

namespace Notifications {
// Test seam: while set, notifications go here instead of to the tray icon.
using Hook = std::function<void(const QString &title, const QString &message)>;
void setHook(Hook hook);
} // namespace Notifications

class RunNotifier final : public QObject
{
    Q_OBJECT

public:
    RunNotifier(QSystemTrayIcon *tray, QString title, QObject *parent);

    void taskFailed(const QString &task, const QString &reason);
    // A finished run whose answer is written but did not reach every target; counted like a failure.
    void deliveryFailed(const QString &task, const QString &note);
    // A notification of its own, told at once (a spent budget, a task gone stale).
    void tell(const QString &message) { notify(message); }
    void setQuietPeriodMs(int milliseconds);

private:
    void notify(const QString &message);
    void quietPeriodEnded();

    QSystemTrayIcon *m_tray;
    QString m_title;
    QTimer *m_quiet;
    int m_held = 0; // failures since the last notification
};

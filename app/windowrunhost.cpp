/*
 * Carries the steps of a run into the window: queue rows, browser tab, console log, status text
 * and busy cursor. Rows are looked up by queue id at each step, so a row that has gone is skipped.
 * Stream counts come from the worker and reach their row through a call queued to the
 * application's thread. The form owns the host but may delete it early, in abandonRun, so that
 * queued call checks for it first.
 */
#include "app/windowrunhost.h"

#include "app/appform.h"
#include "config/formatcount.h"
#include "i18n/language.h"
#include "queue/runqueue.h"
#include "ui/browsertab.h"
#include "ui/queuetab.h"

#include <atomic>
#include <memory>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QTextCursor>

// Qt stacks override cursors. Setting one only when there is none, and popping until none is left,
// lets a single false undo any number of true calls.
void setBusyCursor(bool busy)
{
    if (busy) {
        if (QApplication::overrideCursor() == nullptr) {
            QApplication::setOverrideCursor(Qt::BusyCursor);
        }
        return;
    }
    while (QApplication::overrideCursor() != nullptr) {
        QApplication::restoreOverrideCursor();
    }
}

QString shortDateLongTime(const QDateTime &when)
{
    const QLocale locale;
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    // A QTime has no zone, so the zone letters go: "HH:mm:ss t" becomes "HH:mm:ss".
    timeFormat.remove(QRegularExpression(QStringLiteral("\\s*\\bt+\\b"))).squeeze();
    return locale.toString(when.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           locale.toString(when.time(), timeFormat.trimmed());
}

WindowRunHost::WindowRunHost(TAppForm &form) : QObject(&form), m_form(form) {}

void WindowRunHost::changeRow(const QString &queueId, const std::function<void(QueueEntry &)> &change)
{
    RunQueue &queue = m_form.runQueue();
    const int row = queue.findRow(queueId);
    if (row < 0) {
        return;
    }
    // This is a copy; the change reaches the queue only through setEntry.
    QueueEntry entry = queue.rows().entry(row);
    change(entry);
    queue.rows().setEntry(row, entry);
}

void WindowRunHost::showBrowserAddress(const QString &address)
{
    m_form.browserTab->showAddress(address);
    m_form.HistoryEkle(address);
}

BrowserCaptureSteps WindowRunHost::browserCapture()
{
    return m_form.browserTab->captureSteps();
}

ConsoleLog WindowRunHost::consoleLog()
{
    return m_form.queueTab->consoleLog();
}

std::optional<QString> WindowRunHost::answerFile(const QString &queueId)
{
    RunQueue &queue = m_form.runQueue();
    const int row = queue.findRow(queueId);
    if (row < 0) {
        // No value means the row is gone, as distinct from a row whose OutputFile is empty.
        return std::nullopt;
    }
    return queue.rows().entry(row).OutputFile;
}

void WindowRunHost::finish(const QString &, const TOpenAIResponse &response)
{
    // A failed run is told when its last attempt is settled (TAppForm::runOutcome).
    if (response.FStatus != RunStatus::Failed) {
        m_form.setStatusText(Tr("Finished (%1)").arg(shortDateLongTime(QDateTime::currentDateTime())));
    }
    setBusyCursor(false);
}

QString WindowRunHost::elapsedText(qint64 elapsedMs) const
{
    QLocale locale;
    // Without this, 1234567 ms would show as "1,234.6 sec" in an English locale instead of "1234.6
    // sec".
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return Tr("%1 sec").arg(locale.toString(double(elapsedMs) / 1000.0, 'f', 1));
}

StreamProgress WindowRunHost::streamProgress(const QString &queueId)
{
    // The worker stores the latest count; one queued call at a time carries it to the row, so a fast
    // stream costs the window no more than it can draw.
    struct Count
    {
        std::atomic<qint64> characters{0};
        std::atomic<bool> queued{false};
    };
    // Shared by the callback and the queued call, so it lives until the last of them is done.
    auto count = std::make_shared<Count>();
    QPointer<WindowRunHost> self(this);
    return [self, count, queueId](QStringView, qsizetype total) {
        count->characters.store(total);
        if (count->queued.exchange(true)) {
            return;
        }
        // The context is qApp, not the host, which may be deleted while the worker is posting.
        QMetaObject::invokeMethod(
            qApp,
            [self, count, queueId] {
                // Cleared before the count is read: a total stored after the read then queues
                // another call. In the opposite order the last total could be lost.
                count->queued.store(false);
                if (self) {
                    const QString received = FormatCount(count->characters.load());
                    self->changeRow(queueId, [&](QueueEntry &entry) { entry.Received = received; });
                }
            },
            Qt::QueuedConnection);
    };
}

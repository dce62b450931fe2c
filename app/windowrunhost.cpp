#include "app/windowrunhost.h"

#include "app/appform.h"
#include "jobs/runrecord.h"
#include "queue/runqueue.h"
#include "ui/browsertab.h"
#include "ui/queuetab.h"

#include <chrono>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QTextCursor>

quint64 tickCount()
{
    using namespace std::chrono;
    return quint64(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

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

namespace {

// The locale's short date and its long time without the time zone, as the status bar shows a moment.
QString shortDateLongTime(const QDateTime &when)
{
    const QLocale locale;
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    timeFormat.remove(QRegularExpression(QStringLiteral("\\s*\\bt+\\b"))).squeeze();
    return locale.toString(when.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           locale.toString(when.time(), timeFormat.trimmed());
}

} // namespace

WindowRunHost::WindowRunHost(TAppForm &form) : QObject(&form), m_form(form) {}

void WindowRunHost::changeRow(const QString &queueId, const std::function<void(QueueEntry &)> &change)
{
    RunQueue &queue = m_form.runQueue();
    const int row = queue.findRow(queueId);
    if (row < 0) {
        return;
    }
    QueueEntry entry = queue.rows().entry(row);
    change(entry);
    queue.rows().setEntry(row, entry);
}

void WindowRunHost::runStarted()
{
    m_form.WorkStart = tickCount();
}

void WindowRunHost::showBrowserAddress(const QString &address)
{
    m_form.browserTab->ComboBoxBrowser->setEditText(address);
    m_form.HistoryEkle(address);
}

BrowserCaptureSteps WindowRunHost::browserCapture()
{
    return m_form.browserTab->captureSteps();
}

void WindowRunHost::setLength(const QString &queueId, const QString &length)
{
    changeRow(queueId, [&](QueueEntry &entry) { entry.Length = length; });
}

bool WindowRunHost::convertAudioFiles()
{
    return m_form.menu.ConvertAudioFiles1->isChecked();
}

ConsoleLog WindowRunHost::consoleLog()
{
    // Queued calls keep their order, so the log reads as the program printed it.
    QPointer<QPlainTextEdit> memo = m_form.queueTab->MemoCMD;
    return [memo](const QString &text) {
        QMetaObject::invokeMethod(
            qApp,
            [memo, text] {
                if (memo) {
                    QTextCursor end(memo->document());
                    end.movePosition(QTextCursor::End);
                    end.insertText(text);
                }
            },
            Qt::QueuedConnection);
    };
}

std::optional<QString> WindowRunHost::outputFile(const QString &queueId)
{
    RunQueue &queue = m_form.runQueue();
    const int row = queue.findRow(queueId);
    if (row < 0) {
        return std::nullopt;
    }
    return queue.rows().entry(row).OutputFile;
}

void WindowRunHost::setOutputFile(const QString &queueId, const QString &path)
{
    changeRow(queueId, [&](QueueEntry &entry) { entry.OutputFile = path; });
}

void WindowRunHost::noteRun(const QString &queueId, const QString &note)
{
    changeRow(queueId, [&](QueueEntry &entry) { entry.Note = note; });
}

void WindowRunHost::finish(const QString &queueId, const TOpenAIResponse &response)
{
    const double seconds = double(tickCount() - m_form.WorkStart) / 1000.0;
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    const QString ElapsedStr = locale.toString(seconds, 'f', 1);
    RunQueue &queue = m_form.runQueue();
    const int row = queue.findRow(queueId);
    if (row >= 0) {
        queue.setOutcome(row, response.FStatus);
        changeRow(queueId, [&](QueueEntry &entry) {
            entry.Elapsed = ElapsedStr + QStringLiteral(" sec");
            entry.Tokens = tokenSummary(response);
        });
    }
    m_form.setStatusText(QStringLiteral("Finished (") + shortDateLongTime(QDateTime::currentDateTime()) +
                         QLatin1Char(')'));
    setBusyCursor(false);
}

// The window's run queue: the buttons that queue prompts, the once-a-second tick that starts the
// next waiting row or else runs the scheduler (unless serve or another window schedules the data folder), and
// the report of a run that ended with an error.
#include "app/appform.h"
#include "ai/answerschema.h"
#include "app/windowrunhost.h"
#include "base/translation.h"
#include "config/blanktext.h"
#include "config/modelstore.h"
#include "config/taskstore.h"
#include "i18n/language.h"
#include "jobs/runnerthread.h"
#include "jobs/runrecord.h"
#include "queue/schedulerseat.h"
#include "queue/queuerunner.h"
#include "queue/runcore.h"
#include "queue/runqueue.h"
#include "ui/dialogs.h"
#include "ui/hometab.h"
#include "ui/queuetab.h"
#include "ui/slotguard.h"
#include "ui/taskstab.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QTabWidget>
#include <QTimer>

void TAppForm::Timer1Timer()
{
    CpuGoster();
    RamGoster();
    m_core.queue().refreshRetryTexts();
    showRetryCountdown();

    const int working = m_core.queue().workingRow();
    if (working >= 0) {
        // The time so far by the run's own clock, kept by the core.
        if (const TRunnerThread *running = runner()) {
            const qint64 seconds = qRound64(double(running->runningMs()) / 1000.0);
            QueueEntry entry = m_core.queue().rows().entry(working);
            entry.Elapsed = Tr("%1 sec").arg(seconds);
            m_core.queue().rows().setEntry(working, entry);
        }
        return;
    }

    // The row's failure is told with every other failed run's (runOutcome).
    const auto modelNotFound = [](int, const QString &) {};
    const auto beforeStart = [this](int) {
        m_retryCountdown = false;
        setStatusText(Tr("Working..."));
        setBusyCursor(true);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    if (m_core.dispatch(modelNotFound, beforeStart)) {
        return;
    }

    // Hand-queued rows still run while "promptwright serve" or another window schedules this folder's tasks.
    if (m_schedulerSeat->check() != SchedulerSeat::Holder::ThisProgram) {
        return;
    }
    if (m_schedulerSeat->tookOver()) {
        tasksTab->reloadIfChanged(); // the stamps the scheduler before us made a moment ago
    }
    const QDateTime now = m_clock();
    m_core.queueDueTasks(now, [this] { tasksTab->refreshKeepingSelection(); });
    // Next Run changes with the minute: "now" for a task due while the queue was busy, then its next time.
    if (const qint64 minute = now.toSecsSinceEpoch() / 60; minute != m_nextRunsMinute) {
        m_nextRunsMinute = minute;
        tasksTab->updateNextRuns();
    }
}

TRunnerThread *TAppForm::runner() const
{
    return m_core.runner().runner();
}

void TAppForm::MyThreadTerminate(TRunnerThread *sender)
{
    if (!sender->failed()) {
        return;
    }
    // The queue runner has already turned the "Working" rows into "Failed" ones, and runOutcome has
    // told the failure.
    setBusyCursor(false);
}

void TAppForm::abandonRun()
{
    Timer1->stop();
    // Every row leaves its line in runs.jsonl, also those the closing window never got to.
    m_core.runner().recordNotRun(QString::fromUtf8(TrNoop("The window was closed before the run started")));
    m_core.runner().abandonRetrying(
        QString::fromUtf8(TrNoop("The window was closed while the run waited for its next attempt")));
    if (runner() == nullptr) {
        return;
    }
    // The host goes with this window: the run stops at its next UI step. Steps already queued must
    // still be let through (they fail at once), which the queue runner does while it waits.
    delete m_runHost;
    m_runHost = nullptr;
    m_core.runner().abandon(QString::fromUtf8(TrNoop("The window was closed while the run was in progress")));
    setBusyCursor(false);
}

void TAppForm::selectQueueRow(int row)
{
    PageControl1->setCurrentWidget(queueTab);
    queueTab->selectRow(row);
}

void TAppForm::ButtonAddToQClick()
{
    PageControl1->setCurrentWidget(queueTab);
    queueTab->clearSelection();
    const PromptDraft draft = homeTab->draft();
    const int row = m_core.queue().AddQueueEntry(draft.model, draft.prompt, draft.input, draft.output);
    QueueEntry entry = m_core.queue().rows().entry(row);
    entry.System = trimControls(draft.system);
    entry.Schema = schemaSettingText(draft.schema);
    entry.MoreInputs = draft.moreInputs;
    m_core.queue().rows().setEntry(row, entry);
    selectQueueRow(row);
}

void TAppForm::ButtonRunTaskClick(int task)
{
    // Run Task is also how a task paused after its failures resumes.
    m_core.stampTaskRunByHand(task, m_clock());
    tasksTab->refreshKeepingSelection(); // the save may bring other programs' changes in

    PageControl1->setCurrentWidget(queueTab);
    queueTab->clearSelection();
    const PromptDraft draft = tasksTab->editorDraft();
    const int row = m_core.queue().AddQueueEntry(draft.model, draft.prompt, draft.input, draft.output, RunOrigin::Task,
                                                 tasksTab->editorTaskName());
    QueueEntry entry = m_core.queue().rows().entry(row);
    entry.OnlyWhenChanged = tasksTab->onlyWhenChangedChecked();
    entry.System = trimControls(draft.system);
    entry.Schema = schemaSettingText(draft.schema);
    entry.MoreInputs = draft.moreInputs;
    entry.Fallback = tasksTab->editorFallback();
    entry.Rules = tasksTab->editorAnswerRules();
    m_core.queue().rows().setEntry(row, entry);
    selectQueueRow(row);
}

void TAppForm::ButtonScheduleClick()
{
    PageControl1->setCurrentWidget(tasksTab);
    tasksTab->scheduleFrom(homeTab->draft());
}

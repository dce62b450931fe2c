// The History tab in the window: running a past run again, the queue's and the task list's ways to
// its runs, and a history that cannot be used said in the status bar.
#include "app/appform.h"

#include "base/translation.h"
#include "config/historystore.h"
#include "config/taskstore.h"
#include "jobs/runrecord.h"
#include "queue/runcore.h"
#include "ui/historytab.h"
#include "ui/hometab.h"
#include "ui/queuetab.h"
#include "ui/slotguard.h"
#include "ui/taskstab.h"

#include <QTabWidget>
#include <QTimer>

void TAppForm::connectHistory()
{
    connect(historyTab, &HistoryTab::runAgainRequested, this, SlotGuard::slot(this, &TAppForm::runAgainFromHistory));
    connect(queueTab, &QueueTab::answerWanted, this, SlotGuard::slot(this, &TAppForm::showAnswerOfQueueRow));
    connect(tasksTab, &TasksTab::historyRequested, this, SlotGuard::slot(this, &TAppForm::showTaskHistory));
    connect(&m_core, &RunCore::historyUnavailable, this,
            [this](const QString &reason) { setStatusText(TranslateMessage(reason)); });
    // A history found unusable as the window's run core was set up is said once the status bar is there.
    QTimer::singleShot(0, this, [this] {
        if (!m_core.historyProblem().isEmpty()) {
            setStatusText(TranslateMessage(m_core.historyProblem()));
        }
    });
}

void TAppForm::runAgainFromHistory(const HistoryEntry &entry)
{
    // A task's run runs the task as it is now; any other run its model with the prompt as it was sent.
    if (!entry.task.isEmpty()) {
        const QList<TTaskConfig> &tasks = m_core.tasks().TaskList();
        for (int i = 0; i < tasks.size(); ++i) {
            if (tasks.at(i).Name == entry.task) {
                m_core.stampTaskRunByHand(i, m_clock());
                tasksTab->refreshKeepingSelection();
                const TTaskConfig &task = m_core.tasks().TaskList().at(i);
                PageControl1->setCurrentWidget(queueTab);
                queueTab->clearSelection();
                const int row = m_core.queue().AddTaskEntry(task);
                selectQueueRow(row);
                return;
            }
        }
    }
    if (!entry.prompt) {
        setStatusText(Tr("No prompt text was kept for this run, so it cannot be run again."));
        return;
    }
    PageControl1->setCurrentWidget(queueTab);
    queueTab->clearSelection();
    const int row = m_core.queue().AddQueueEntry(entry.model, *entry.prompt, entry.input, homeTab->draft().output);
    QueueEntry queued = m_core.queue().rows().entry(row);
    queued.System = entry.system.value_or(QString());
    m_core.queue().rows().setEntry(row, queued);
    selectQueueRow(row);
}

void TAppForm::showAnswerOfQueueRow(const QString &output, const QString &model)
{
    if (historyTab->showRunWithOutput(output, model)) {
        PageControl1->setCurrentWidget(historyTab);
    } else {
        setStatusText(Tr("The output file is gone and the history holds no answer of this run."));
    }
}

void TAppForm::showTaskHistory(const QString &task)
{
    PageControl1->setCurrentWidget(historyTab);
    historyTab->showTask(task);
}

// The window's run queue: the buttons that queue prompts, the once-a-second tick that starts the
// next waiting row or else runs the scheduler (unless a headless scheduler holds the data folder), and
// the report of a run that ended with an error.
#include "app/appform.h"
#include "app/windowrunhost.h"
#include "config/modelstore.h"
#include "config/taskstore.h"
#include "jobs/runnerthread.h"
#include "platform/schedulerlock.h"
#include "queue/queuerunner.h"
#include "queue/runqueue.h"
#include "queue/scheduler.h"
#include "ui/dialogs.h"
#include "ui/hometab.h"
#include "ui/memotext.h"
#include "ui/queuetab.h"
#include "ui/slotguard.h"
#include "ui/taskstab.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

void TAppForm::Timer1Timer()
{
    CpuGoster();
    RamGoster();
    m_queue->refreshRetryTexts();

    const int working = m_queue->workingRow();
    if (working >= 0) {
        const qint64 seconds = qRound64(double(tickCount() - WorkStart) / 1000.0);
        QueueEntry entry = m_queue->rows().entry(working);
        entry.Elapsed = QString::number(seconds) + QStringLiteral(" sec");
        m_queue->rows().setEntry(working, entry);
        return;
    }

    const auto modelNotFound = [this](int, const QString &name) {
        if (menu.ShowErrors1->isChecked()) {
            // The box does not wait to be closed: later failures are counted into it.
            showRunError(QStringLiteral("Model not found!\r\r") + name);
        }
    };
    const auto beforeStart = [this](int) {
        setStatusText(QStringLiteral("Working..."));
        setBusyCursor(true);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    if (m_queueRunner->dispatch(*m_models, modelNotFound, beforeStart)) {
        return;
    }

    // Hand-queued rows still run while "promptwright serve" schedules this folder's tasks.
    const bool schedulerElsewhere = SchedulerLock::isHeld(m_dataFolder);
    StatusBarSchedulerPanel->setVisible(schedulerElsewhere);
    if (schedulerElsewhere) {
        return;
    }
    runSchedulerPhase(*m_tasks, *m_queue, m_clock(), [this] { RefreshTaskList(); });
}

TRunnerThread *TAppForm::runner() const
{
    return m_queueRunner != nullptr ? m_queueRunner->runner() : nullptr;
}

void TAppForm::MyThreadTerminate(TRunnerThread *sender)
{
    if (!sender->failed()) {
        return;
    }
    // The queue runner has already turned the "Working" rows into "Failed" ones.
    setStatusText(QStringLiteral("Failed"));
    setBusyCursor(false);
    if (menu.ShowErrors1->isChecked()) {
        showRunError(sender->FatalException());
    }
}

void TAppForm::abandonRun()
{
    Timer1->stop();
    if (runner() == nullptr) {
        return;
    }
    // The host goes with this window: the run stops at its next UI step. Steps already queued must
    // still be let through (they fail at once), which the queue runner does while it waits.
    delete m_runHost;
    m_runHost = nullptr;
    m_queueRunner->abandon();
    setBusyCursor(false);
}

void TAppForm::selectQueueRow(int row)
{
    PageControl1->setCurrentWidget(queueTab);
    QTableView *list = queueTab->ListViewQ;
    list->selectionModel()->select(list->model()->index(row, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void TAppForm::ButtonAddToQClick()
{
    PageControl1->setCurrentWidget(queueTab);
    queueTab->ListViewQ->clearSelection();
    const int row = m_queue->AddQueueEntry(homeTab->ComboBox1->currentText(), homeTab->promptText(),
                                           homeTab->EditVision->text(), homeTab->EditDest->text());
    selectQueueRow(row);
}

void TAppForm::ButtonRunTaskClick(int task)
{
    m_tasks->task(task).LastRun = FormatLastRun(m_clock());
    // Run Task is also how a task paused after its failures resumes.
    m_tasks->task(task).Paused = false;
    m_tasks->task(task).FailuresInRow = 0;
    m_tasks->SaveTasks();
    tasksTab->showLastResult(task);

    PageControl1->setCurrentWidget(queueTab);
    queueTab->ListViewQ->clearSelection();
    const int row = m_queue->AddQueueEntry(tasksTab->ComboBox2->currentText(), memoText(tasksTab->Memo2),
                                           tasksTab->EditVision2->text(), tasksTab->EditDest2->text(),
                                           QStringLiteral("task"), tasksTab->EditTaskName->text());
    selectQueueRow(row);
}

void TAppForm::ButtonScheduleClick()
{
    PageControl1->setCurrentWidget(tasksTab);
    tasksTab->ListViewS->clearSelection();
    tasksTab->EditTaskName->setText(QStringLiteral("New Task"));
    tasksTab->ComboBox2->setCurrentIndex(homeTab->ComboBox1->currentIndex());
    tasksTab->Memo2->setPlainText(homeTab->Memo1->toPlainText());
    tasksTab->EditVision2->setText(homeTab->EditVision->text());
    tasksTab->EditDest2->setText(homeTab->EditDest->text());
    tasksTab->ButtonSaveTask->click();
}

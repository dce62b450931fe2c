// The "Scheduled Tasks" tab's buttons: new, save, delete, reorder, reload, hand-editing of tasks.json,
// the file dialogs of the editor, and the checks of "Run Task".
#include "ai/response.h"
#include "config/error.h"
#include "config/taskstore.h"
#include "platform/editor.h"
#include "ui/dialogs.h"
#include "ui/filefilters.h"
#include "ui/memotext.h"
#include "ui/numberfield.h"
#include "ui/reportlist.h"
#include "ui/taskstab.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTreeWidget>

void TasksTab::ButtonNewTaskClick()
{
    NewTaskOlustur();
    ListViewS->clearSelection();
    EditTaskName->setFocus();
}

void TasksTab::ButtonSaveTaskClick()
{
    // Trimming takes blanks and control characters off both ends, as the Home tab's checks count them;
    // other spaces (no-break, ideographic) belong to the text.
    const QString prompt = memoText(Memo2);
    const struct
    {
        QWidget *field;
        bool missing;
        QString warning;
    } required[] = {
        {EditTaskName, trimControls(EditTaskName->text()).isEmpty(), QStringLiteral("Please enter name!")},
        {ComboBox2, ComboBox2->currentIndex() < 0, QStringLiteral("No model selected!")},
        {Memo2, trimControls(prompt).isEmpty(), QStringLiteral("No prompt entered!")},
        {EditDest2, trimControls(EditDest2->text()).isEmpty(), QStringLiteral("No output file entered!")},
    };
    for (const auto &check : required) {
        if (check.missing) {
            Dialogs::warning(check.warning);
            check.field->setFocus();
            return;
        }
    }

    TTaskConfig task;
    task.Name = trimControls(EditTaskName->text());
    task.Model = ComboBox2->currentText();
    task.Prompt = trimControls(prompt);
    task.Vision = trimControls(EditVision2->text());
    task.Destination = trimControls(EditDest2->text());
    task.Minutes = SpinEdit1->valueOr(1);

    const int row = selectedTask();
    try {
        if (row < 0) {
            m_store.AddTask(task);
        } else {
            // The list's column, not the store, says when the task last ran.
            task.LastRun = ListViewS->topLevelItem(row)->text(1);
            m_store.UpdateTask(row, task);
        }
        m_store.SaveTasks();
    } catch (const AppError &error) {
        ReportList::showError(error);
        return;
    }
    RefreshTaskList();
    ReportList::selectRow(ListViewS, row < 0 ? static_cast<int>(m_store.TaskList().size()) - 1 : row);
}

void TasksTab::ButtonDeleteTaskClick()
{
    deleteSelectedTask();
}

void TasksTab::DeleteTask1Click()
{
    deleteSelectedTask();
}

void TasksTab::deleteSelectedTask()
{
    const int row = selectedTask();
    if (row < 0) {
        Dialogs::ShowMessage(QStringLiteral("Please select a task to delete."));
        return;
    }
    const QString name = ListViewS->topLevelItem(row)->text(0);
    if (Dialogs::askYesNo(QStringLiteral("Delete task \"%1\"?").arg(name)) == Dialogs::mrNo) {
        return;
    }
    try {
        m_store.DeleteTask(row);
        m_store.SaveTasks();
    } catch (const AppError &error) {
        ReportList::showError(error);
        return;
    }
    RefreshTaskList();
    NewTaskOlustur();
}

void TasksTab::ButtonUpTaskClick()
{
    const int row = selectedTask();
    if (row > 0) {
        moveSelectedTask(row - 1, &TaskStore::MoveTaskUp);
    }
}

void TasksTab::ButtonDownTaskClick()
{
    const int row = selectedTask();
    if (row >= 0 && row < ListViewS->topLevelItemCount() - 1) {
        moveSelectedTask(row + 1, &TaskStore::MoveTaskDown);
    }
}

void TasksTab::ButtonTopTaskClick()
{
    if (selectedTask() >= 0) {
        moveSelectedTask(0, &TaskStore::MoveTaskToTop);
    }
}

void TasksTab::ButtonBottomTaskClick()
{
    if (selectedTask() >= 0) {
        moveSelectedTask(ListViewS->topLevelItemCount() - 1, &TaskStore::MoveTaskToBottom);
    }
}

void TasksTab::moveSelectedTask(int newRow, void (TaskStore::*move)(int))
{
    try {
        (m_store.*move)(selectedTask());
        m_store.SaveTasks();
    } catch (const AppError &error) {
        ReportList::showError(error);
        return;
    }
    RefreshTaskList();
    ReportList::selectRow(ListViewS, newRow);
}

void TasksTab::ButtonRefreshTasksClick()
{
    m_store.LoadTasks();
    RefreshTaskList();
}

void TasksTab::ButtonEditTasksJsonClick()
{
    openInTextEditor(m_store.TasksFile());
}

void TasksTab::Button1Click()
{
    Q_EMIT editModelRequested(ComboBox2->currentIndex());
}

void TasksTab::ButtonInputImageAudioClick()
{
    const QString path = Dialogs::getOpenFileName(this, FileFilters::InputFilter, FileFilters::InputDefaultSuffix);
    if (!path.isEmpty()) {
        EditVision2->setText(path);
    }
}

void TasksTab::ButtonOutputFile2Click()
{
    const QString path = Dialogs::getSaveFileName(this, FileFilters::OutputFilter, FileFilters::OutputDefaultSuffix);
    if (!path.isEmpty()) {
        EditDest2->setText(path);
    }
}

void TasksTab::ButtonRunTaskClick()
{
    const int row = selectedTask();
    if (row < 0) {
        Dialogs::ShowMessage(QStringLiteral("Please select a task to run."));
        return;
    }
    Q_EMIT runTaskRequested(row);
}

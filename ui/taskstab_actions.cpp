// The "Scheduled Tasks" tab's buttons: new, save, delete, reorder, reload, hand-editing of tasks.json,
// the file dialogs of the editor, and the checks of "Run Task".
#include "ai/response.h"
#include "base/error.h"
#include "base/translation.h"
#include "config/taskstore.h"
#include "platform/editor.h"
#include "ui/dialogs.h"
#include "ui/filefilters.h"
#include "ui/inputlist.h"
#include "ui/memotext.h"
#include "ui/numberfield.h"
#include "ui/outputpathcheck.h"
#include "ui/reportlist.h"
#include "ui/schemabox.h"
#include "ui/taskrows.h"
#include "ui/taskstab.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

void TasksTab::ButtonNewTaskClick()
{
    if (!confirmReplacingEdits()) {
        return;
    }
    NewTaskOlustur();
    selectQuietly(-1);
    m_nameEdit->setFocus();
}

void TasksTab::ButtonSaveTaskClick()
{
    saveTask();
}

bool TasksTab::saveTask()
{
    // Trimming takes blanks and control characters off both ends, as the Home tab's checks count them;
    // other spaces (no-break, ideographic) belong to the text.
    const QString prompt = memoText(m_promptEdit);
    const struct
    {
        QWidget *field;
        bool missing;
        QString warning;
    } required[] = {
        {m_nameEdit, trimControls(m_nameEdit->text()).isEmpty(), Tr("Please enter name!")},
        {m_modelBox, m_modelBox->currentIndex() < 0, Tr("No model selected!")},
        {m_promptEdit, trimControls(prompt).isEmpty(), Tr("No prompt entered!")},
        {m_outputEdit, trimControls(m_outputEdit->text()).isEmpty(), Tr("No output file entered!")},
    };
    for (const auto &check : required) {
        if (check.missing) {
            Dialogs::warning(check.warning);
            check.field->setFocus();
            return false;
        }
    }
    // Below a minute the task would run at every tick of the timer, calling a paid service non-stop.
    if (m_intervalField->valueOr(1) < 1) {
        Dialogs::warning(QString::fromUtf8(TrNoop("The execution interval must be at least 1 minute!")));
        m_intervalField->setFocus();
        return false;
    }
    if (!checkOutputPath()) {
        return false;
    }
    QString schema;
    if (!SchemaBox::check(m_schemaEdit, &schema)) {
        return false;
    }

    TTaskConfig task;
    task.Name = trimControls(m_nameEdit->text());
    task.Model = m_modelBox->currentText();
    task.Prompt = trimControls(prompt);
    task.System = trimControls(memoText(m_systemEdit));
    task.Vision = trimControls(m_inputEdit->text());
    task.Schema = schema;
    for (const QString &input : m_moreInputsList->inputs()) {
        if (!trimControls(input).isEmpty()) {
            task.MoreInputs.append(trimControls(input));
        }
    }
    task.Destination = trimControls(m_outputEdit->text());
    task.Minutes = m_intervalField->valueOr(1);

    // The task the editor is bound to, wherever a refresh has put it since it was loaded.
    const int row = m_editedRow;
    int savedRow = row;
    if (!applySchedule(task, row >= 0 && row < m_store.TaskList().size() ? &m_store.TaskList().at(row) : nullptr)) {
        return false;
    }
    try {
        if (row < 0) {
            m_store.AddTask(task);
            savedRow = static_cast<int>(m_store.TaskList().size()) - 1;
        } else {
            // How its runs went is not the editor's to change.
            const TTaskConfig &stored = m_store.TaskList().at(row);
            // The list's Last Executed column, not the store, says when the task last ran.
            task.LastRun = row < m_rows->rowCount() ? m_rows->shownTask(row).LastRun : stored.LastRun;
            task.LastResult = stored.LastResult;
            task.FailuresInRow = stored.FailuresInRow;
            task.Paused = stored.Paused;
            m_store.UpdateTask(row, task);
        }
        m_store.SaveTasks();
    } catch (const AppError &error) {
        ReportList::showError(error);
        return false;
    }
    // The editor already holds what was saved; the refreshed list, which may hold other programs'
    // changes too, selects it.
    bindEditor(m_store.lastChangedTask() >= 0 ? m_store.lastChangedTask() : savedRow);
    RefreshTaskList();
    markEditorClean();
    return true;
}

bool TasksTab::checkOutputPath()
{
    const QString warning = OutputPathCheck::relativePathWarning(m_outputEdit->text());
    if (warning.isEmpty()) {
        return true;
    }
    Dialogs::warning(warning);
    m_outputEdit->setFocus();
    return false;
}

void TasksTab::taskDeleted()
{
    RefreshTaskList();
    NewTaskOlustur();
}

void TasksTab::taskMoved(int)
{
    RefreshTaskList();
    // The editor keeps what it holds: the moved task, with any edits not saved yet.
    selectQuietly(m_store.lastChangedTask());
}

void TasksTab::refreshKeepingSelection()
{
    // The rows still show the list as it was: the selected task is known by its name and its place
    // among the rows of that name.
    const int row = selectedTask();
    std::optional<datafile::EntryKey> selected;
    if (row >= 0) {
        selected = datafile::EntryKey{m_rows->shownTask(row).Name, 0};
        for (int i = 0; i < row; ++i) {
            selected->occurrence += m_rows->shownTask(i).Name == selected->name ? 1 : 0;
        }
    }
    RefreshTaskList();
    selectQuietly(selected ? datafile::findEntry(m_store.TaskList(), *selected) : -1);
}

bool TasksTab::reloadIfChanged()
{
    if (!m_store.ReloadIfChanged()) {
        return false;
    }
    refreshKeepingSelection();
    return true;
}

void TasksTab::ButtonRefreshTasksClick()
{
    m_store.LoadTasks();
    RefreshTaskList();
}

void TasksTab::ButtonEditTasksJsonClick()
{
    const QString file = m_store.TasksFile();
    if (!openInTextEditor(file)) {
        throw AppError(QStringLiteral("Cannot open %1: no text editor could be started.").arg(file));
    }
}

void TasksTab::Button1Click()
{
    Q_EMIT editModelRequested(m_modelBox->currentIndex());
}

void TasksTab::ButtonInputImageAudioClick()
{
    const QString path =
        Dialogs::getOpenFileName(this, FileFilters::InputFilter, FileFilters::InputDefaultSuffix, m_inputEdit->text());
    if (!path.isEmpty()) {
        m_inputEdit->setText(path);
    }
}

void TasksTab::ButtonOutputFile2Click()
{
    const QString path = Dialogs::getSaveFileName(this, FileFilters::OutputFilter, FileFilters::OutputDefaultSuffix,
                                                  m_outputEdit->text());
    if (!path.isEmpty()) {
        m_outputEdit->setText(path);
    }
}

void TasksTab::ButtonRunTaskClick()
{
    const int row = selectedTask();
    if (row < 0) {
        Dialogs::ShowMessage(Tr("Please select a task to run."));
        return;
    }
    if (!checkOutputPath()) {
        return;
    }
    Q_EMIT runTaskRequested(row);
}

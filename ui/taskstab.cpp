// The "Scheduled Tasks" tab's controls, the filling of the task list, and loading or preparing a task.
#include "ui/taskstab.h"

#include "base/translation.h"
#include "config/taskstore.h"
#include "queue/taskschedule.h"
#include "ui/memotext.h"
#include "ui/modelnames.h"
#include "ui/numberfield.h"
#include "ui/reorderablelist.h"
#include "ui/reportlist.h"
#include "ui/slotguard.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QToolButton>
#include <QTreeWidget>

using ReportList::named;
using ReportList::textButton;

TasksTab::TasksTab(TaskStore &store, ModelNames &names, QWidget *parent) : QWidget(parent), m_store(store)
{
    auto *layout = new QHBoxLayout(this);
    auto *editorSide = new QWidget(this);
    buildListSide();
    // Half the page for the list, so that task names have room beside "Last Executed".
    layout->addWidget(m_listSide, 1);
    layout->addWidget(editorSide, 1);
    buildEditorSide(editorSide);
    names.feed(ComboBox2);
    connectHandlers();
}

void TasksTab::buildListSide()
{
    const ReorderableList::Names names{"ListViewS",      "DeleteTask1",   "ButtonUpTask",
                                       "ButtonDownTask", "ButtonTopTask", "ButtonBottomTask"};
    ReorderableList::DeleteRule deleteRule{Tr("Delete Task"), Tr("Please select a task to delete."),
                                           Tr("Delete task \"%1\"?"), false};
    ReorderableList::StoreOperations operations{
        [this](int i) { m_store.DeleteTask(i); },       [this](int i) { m_store.MoveTaskUp(i); },
        [this](int i) { m_store.MoveTaskDown(i); },     [this](int i) { m_store.MoveTaskToTop(i); },
        [this](int i) { m_store.MoveTaskToBottom(i); }, [this] { m_store.SaveTasks(); },
    };
    m_listSide = new ReorderableList({Tr("Name"), Tr("Last Executed")}, names, std::move(deleteRule),
                                     std::move(operations), this);
    ListViewS = m_listSide->list;
    ListViewS->header()->setSectionResizeMode(1, QHeaderView::Fixed);
    ListViewS->header()->resizeSection(1, 150);
    addScheduleColumns();
    DeleteTask1 = m_listSide->deleteItem;
    ButtonRunTask = m_listSide->addButton(Tr("Run Task"), "ButtonRunTask");
    ButtonEditTasksJson = m_listSide->addButton(Tr("Edit tasks.json"), "ButtonEditTasksJson");
    ButtonRefreshTasks = m_listSide->addButton(Tr("Refresh Tasks"), "ButtonRefreshTasks");
    ButtonNewTask = m_listSide->addButton(Tr("New Task"), "ButtonNewTask");
    ButtonDeleteTask = m_listSide->addDeleteButton(Tr("Delete Task"), "ButtonDeleteTask");
    ButtonUpTask = m_listSide->up;
    ButtonDownTask = m_listSide->down;
    ButtonTopTask = m_listSide->top;
    ButtonBottomTask = m_listSide->bottom;
}

void TasksTab::buildEditorSide(QWidget *side)
{
    auto *grid = new QGridLayout(side);
    grid->setContentsMargins(0, 0, 0, 0);
    int row = 0;
    // Labels sit level with one-line fields, and at the top of the prompt box.
    const auto addRow = [&](const QString &label, QWidget *field, QWidget *after = nullptr,
                            Qt::Alignment alignment = Qt::AlignVCenter) {
        grid->addWidget(new QLabel(label, side), row, 0, alignment);
        grid->addWidget(field, row, 1);
        if (after) {
            grid->addWidget(after, row, 2, alignment);
        }
        ++row;
    };

    EditTaskName = named(new QLineEdit(side), QStringLiteral("EditTaskName"));
    SpinEdit1 = named(new NumberField(30, side), QStringLiteral("SpinEdit1"));
    ComboBox2 = named(new QComboBox(side), QStringLiteral("ComboBox2"));
    ComboBox2->setEditable(false);
    ReportList::capList(ComboBox2, 20);
    ReportList::fitToLayout(ComboBox2);
    Button1 = ReportList::iconButton(QStringLiteral("edit"), QStringLiteral("Button1"), Tr("Edit"), side);
    Memo2 = named(new QPlainTextEdit(side), QStringLiteral("Memo2"));
    Memo2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo2->setTabChangesFocus(true); // Tab moves on, as in every other field
    EditVision2 = named(new QLineEdit(side), QStringLiteral("EditVision2"));
    ButtonInputImageAudio = textButton(Tr("Browse..."), QStringLiteral("ButtonInputImageAudio"), side);
    EditDest2 = named(new QLineEdit(side), QStringLiteral("EditDest2"));
    ButtonOutputFile2 = textButton(Tr("Browse..."), QStringLiteral("ButtonOutputFile2"), side);
    ButtonSaveTask = textButton(Tr("Save Task"), QStringLiteral("ButtonSaveTask"), side);

    addRow(Tr("Name:"), EditTaskName);
    addScheduleRows(grid, row, side);
    addRow(Tr("Model:"), ComboBox2, Button1);
    const int promptRow = row;
    addRow(Tr("Prompt:"), Memo2, nullptr, Qt::AlignTop);
    addRow(Tr("Input Image/Audio:"), EditVision2, ButtonInputImageAudio);
    addRow(Tr("Output File:"), EditDest2, ButtonOutputFile2);
    addOptionRow(grid, row, side);
    grid->addWidget(ButtonSaveTask, row, 1, Qt::AlignLeft);
    grid->setRowStretch(promptRow, 1);
    grid->setColumnStretch(1, 1);
}

void TasksTab::connectHandlers()
{
    // The editor follows the selection, whether a click or the keyboard moved it, so that "Save Task"
    // always writes the task the editor shows; a click on the selected row loads it again.
    connect(ListViewS->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            SlotGuard::slot(this, &TasksTab::ListViewSSelectItem));
    connect(new ListClickWatcher(ListViewS), &ListClickWatcher::clicked, this,
            SlotGuard::slot(this, &TasksTab::ListViewSClick));
    connect(m_listSide, &ReorderableList::deleted, this, SlotGuard::slot(this, &TasksTab::taskDeleted));
    connect(m_listSide, &ReorderableList::moved, this, SlotGuard::slot(this, &TasksTab::taskMoved));
    const struct
    {
        QAbstractButton *button;
        void (TasksTab::*handler)();
    } buttons[] = {
        {ButtonRunTask, &TasksTab::ButtonRunTaskClick},
        {ButtonEditTasksJson, &TasksTab::ButtonEditTasksJsonClick},
        {ButtonRefreshTasks, &TasksTab::ButtonRefreshTasksClick},
        {ButtonNewTask, &TasksTab::ButtonNewTaskClick},
        {Button1, &TasksTab::Button1Click},
        {ButtonInputImageAudio, &TasksTab::ButtonInputImageAudioClick},
        {ButtonOutputFile2, &TasksTab::ButtonOutputFile2Click},
        {ButtonSaveTask, &TasksTab::ButtonSaveTaskClick},
    };
    for (const auto &b : buttons) {
        connect(b.button, &QAbstractButton::clicked, this, SlotGuard::slot(this, b.handler));
    }
    connectScheduleEditor();
}

void TasksTab::setNewTaskDefaults(std::function<PromptDraft()> defaults)
{
    m_newTaskDefaults = std::move(defaults);
}

void TasksTab::scheduleFrom(const PromptDraft &draft)
{
    ListViewS->clearSelection();
    NewTaskOlustur(); // the new task is appended, whatever task the editor held
    EditTaskName->setText(Tr("New Task"));
    ComboBox2->setCurrentIndex(draft.modelIndex);
    Memo2->setPlainText(draft.prompt);
    EditVision2->setText(draft.input);
    EditDest2->setText(draft.output);
    ButtonSaveTask->click();
}

PromptDraft TasksTab::editorDraft() const
{
    return PromptDraft{ComboBox2->currentIndex(), ComboBox2->currentText(), memoText(Memo2), EditVision2->text(),
                       EditDest2->text()};
}

QString TasksTab::editorTaskName() const
{
    return EditTaskName->text();
}

void TasksTab::selectModel(int index)
{
    ComboBox2->setCurrentIndex(index < ComboBox2->count() ? index : -1);
}

void TasksTab::selectModelNamed(const QString &name)
{
    // With repeated names the last match stays selected.
    for (int i = 0; i < ComboBox2->count(); ++i) {
        if (ComboBox2->itemText(i) == name) {
            ComboBox2->setCurrentIndex(i);
        }
    }
}

void TasksTab::setOutputFile(const QString &path)
{
    EditDest2->setText(path);
}

int TasksTab::selectedTask() const
{
    return ReportList::selectedRow(ListViewS);
}

void TasksTab::RefreshTaskList()
{
    const QScopedValueRollback quiet(m_selectingQuietly, true);
    ListViewS->clear();
    for (const TTaskConfig &task : m_store.TaskList()) {
        auto *item = new QTreeWidgetItem(QStringList{task.Name});
        fillScheduleColumns(item, task);
        ListViewS->addTopLevelItem(item);
    }
    showLastResults();
    ListViewS->setCurrentItem(nullptr);
    ListViewS->clearSelection();
    // A refresh (a scheduler tick stamping LastRun, a reload) must not cut the editor off its task:
    // "Save Task" would otherwise append a copy and leave the task itself unchanged.
    m_editedRow = findEditedTask();
    if (m_editedRow >= 0) {
        ReportList::selectRow(ListViewS, m_editedRow);
    }
}

namespace {

// Two entries are the same task when everything but the stamp of the last run agrees.
bool sameTask(const TTaskConfig &a, const TTaskConfig &b)
{
    return a.Name == b.Name && a.Model == b.Model && a.Prompt == b.Prompt && a.Vision == b.Vision &&
           a.Destination == b.Destination && a.Minutes == b.Minutes;
}

} // namespace

void TasksTab::bindEditor(int row)
{
    m_editedRow = row >= 0 && row < m_store.TaskList().size() ? row : -1;
    m_editedTask = m_editedRow >= 0 ? m_store.TaskList().at(m_editedRow) : TTaskConfig();
}

int TasksTab::findEditedTask() const
{
    if (m_editedRow < 0) {
        return -1;
    }
    const QList<TTaskConfig> &tasks = m_store.TaskList();
    // Its old place first, so that of two equal tasks the one being edited stays the one.
    if (m_editedRow < tasks.size() && sameTask(tasks.at(m_editedRow), m_editedTask)) {
        return m_editedRow;
    }
    for (int row = 0; row < tasks.size(); ++row) {
        if (sameTask(tasks.at(row), m_editedTask)) {
            return row;
        }
    }
    return -1;
}

void TasksTab::NewTaskOlustur()
{
    bindEditor(-1);
    EditTaskName->clear();
    SpinEdit1->setValue(30);
    const PromptDraft home = m_newTaskDefaults ? m_newTaskDefaults() : PromptDraft{};
    ComboBox2->setCurrentIndex(home.modelIndex);
    Memo2->clear();
    EditVision2->clear();
    EditDest2->setText(home.output);
    resetSchedule();
}

void TasksTab::selectFirstTask()
{
    if (ListViewS->topLevelItemCount() > 0) {
        selectQuietly(0);
        loadTask(0);
    }
}

void TasksTab::selectQuietly(int row)
{
    const QScopedValueRollback quiet(m_selectingQuietly, true);
    if (row < 0) {
        ListViewS->clearSelection();
    } else {
        ReportList::selectRow(ListViewS, row);
    }
}

void TasksTab::ListViewSSelectItem(const QItemSelection &selected)
{
    if (m_selectingQuietly) {
        return;
    }
    if (!selected.isEmpty()) {
        loadTask(selected.indexes().constFirst().row());
    } else if (selectedTask() < 0) {
        NewTaskOlustur();
    }
}

void TasksTab::ListViewSClick()
{
    const int row = selectedTask();
    if (row < 0) {
        NewTaskOlustur();
    } else {
        loadTask(row);
    }
}

void TasksTab::loadTask(int index)
{
    if (index < 0 || index >= m_store.TaskList().size()) {
        return;
    }
    bindEditor(index);
    const TTaskConfig &task = m_store.TaskList().at(index);
    EditTaskName->setText(task.Name);
    SpinEdit1->setValue(task.Minutes);
    Memo2->setPlainText(task.Prompt);
    EditVision2->setText(task.Vision);
    EditDest2->setText(task.Destination);
    for (QLineEdit *field : {EditTaskName, EditVision2, EditDest2}) {
        ReportList::showStart(field);
    }
    const int model = ComboBox2->findText(task.Model, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (model >= 0) {
        ComboBox2->setCurrentIndex(model);
    }
    loadSchedule(task);
}

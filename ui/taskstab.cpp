// The "Scheduled Tasks" tab's controls, the filling of the task list, and loading or preparing a task.
#include "ui/taskstab.h"

#include "config/taskstore.h"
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

TasksTab::TasksTab(TaskStore &store, QWidget *parent) : QWidget(parent), m_store(store)
{
    auto *layout = new QHBoxLayout(this);
    auto *editorSide = new QWidget(this);
    buildListSide();
    layout->addWidget(m_listSide, 2);
    layout->addWidget(editorSide, 3);
    buildEditorSide(editorSide);
    connectHandlers();
}

void TasksTab::buildListSide()
{
    const ReorderableList::Names names{"ListViewS",      "DeleteTask1",   "ButtonUpTask",
                                       "ButtonDownTask", "ButtonTopTask", "ButtonBottomTask"};
    ReorderableList::DeleteRule deleteRule{QStringLiteral("Delete Task"),
                                           QStringLiteral("Please select a task to delete."),
                                           QStringLiteral("Delete task \"%1\"?"), false};
    ReorderableList::StoreOperations operations{
        [this](int i) { m_store.DeleteTask(i); },       [this](int i) { m_store.MoveTaskUp(i); },
        [this](int i) { m_store.MoveTaskDown(i); },     [this](int i) { m_store.MoveTaskToTop(i); },
        [this](int i) { m_store.MoveTaskToBottom(i); }, [this] { m_store.SaveTasks(); },
    };
    m_listSide = new ReorderableList({QStringLiteral("Name"), QStringLiteral("Last Executed")}, names,
                                     std::move(deleteRule), std::move(operations), this);
    ListViewS = m_listSide->list;
    ListViewS->header()->setSectionResizeMode(1, QHeaderView::Fixed);
    ListViewS->header()->resizeSection(1, 150);
    addLastResultColumn();
    DeleteTask1 = m_listSide->deleteItem;
    ButtonRunTask = m_listSide->addButton(QStringLiteral("Run Task"), "ButtonRunTask");
    ButtonEditTasksJson = m_listSide->addButton(QStringLiteral("Edit tasks.json"), "ButtonEditTasksJson");
    ButtonRefreshTasks = m_listSide->addButton(QStringLiteral("Refresh Tasks"), "ButtonRefreshTasks");
    ButtonNewTask = m_listSide->addButton(QStringLiteral("New Task"), "ButtonNewTask");
    ButtonDeleteTask = m_listSide->addDeleteButton(QStringLiteral("Delete Task"), "ButtonDeleteTask");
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
    ReportList::fitToLayout(ComboBox2);
    Button1 = ReportList::iconButton(QStringLiteral("edit"), QStringLiteral("Button1"), QStringLiteral("Edit"), side);
    Memo2 = named(new QPlainTextEdit(side), QStringLiteral("Memo2"));
    Memo2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    EditVision2 = named(new QLineEdit(side), QStringLiteral("EditVision2"));
    ButtonInputImageAudio = textButton(QStringLiteral("Browse..."), QStringLiteral("ButtonInputImageAudio"), side);
    EditDest2 = named(new QLineEdit(side), QStringLiteral("EditDest2"));
    ButtonOutputFile2 = textButton(QStringLiteral("Browse..."), QStringLiteral("ButtonOutputFile2"), side);
    ButtonSaveTask = textButton(QStringLiteral("Save Task"), QStringLiteral("ButtonSaveTask"), side);

    addRow(QStringLiteral("Name:"), EditTaskName);
    addRow(QStringLiteral("Execution Interval:"), SpinEdit1, new QLabel(QStringLiteral("minutes"), side));
    addRow(QStringLiteral("Model:"), ComboBox2, Button1);
    const int promptRow = row;
    addRow(QStringLiteral("Prompt:"), Memo2, nullptr, Qt::AlignTop);
    addRow(QStringLiteral("Input Image/Audio:"), EditVision2, ButtonInputImageAudio);
    addRow(QStringLiteral("Output File:"), EditDest2, ButtonOutputFile2);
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
}

void TasksTab::linkHome(QComboBox *homeModelBox, QLineEdit *homeOutputBox)
{
    m_homeModelBox = homeModelBox;
    m_homeOutputBox = homeOutputBox;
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
        ListViewS->addTopLevelItem(new QTreeWidgetItem(QStringList{task.Name, task.LastRun}));
    }
    showLastResults();
    ListViewS->setCurrentItem(nullptr);
    ListViewS->clearSelection();
}

void TasksTab::NewTaskOlustur()
{
    EditTaskName->clear();
    SpinEdit1->setValue(30);
    ComboBox2->setCurrentIndex(m_homeModelBox ? m_homeModelBox->currentIndex() : -1);
    Memo2->clear();
    EditVision2->clear();
    EditDest2->setText(m_homeOutputBox ? m_homeOutputBox->text() : QString());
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
    const TTaskConfig &task = m_store.TaskList().at(index);
    EditTaskName->setText(task.Name);
    SpinEdit1->setValue(task.Minutes);
    Memo2->setPlainText(task.Prompt);
    EditVision2->setText(task.Vision);
    EditDest2->setText(task.Destination);
    const int model = ComboBox2->findText(task.Model, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (model >= 0) {
        ComboBox2->setCurrentIndex(model);
    }
}

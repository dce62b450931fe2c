// The "Scheduled Tasks" tab's controls, the filling of the task list, and loading or preparing a task.
#include "ui/taskstab.h"

#include "config/taskstore.h"
#include "ui/numberfield.h"
#include "ui/reportlist.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using ReportList::named;
using ReportList::textButton;

TasksTab::TasksTab(TaskStore &store, QWidget *parent) : QWidget(parent), m_store(store)
{
    auto *layout = new QHBoxLayout(this);
    auto *listSide = new QWidget(this);
    auto *editorSide = new QWidget(this);
    layout->addWidget(listSide, 2);
    layout->addWidget(editorSide, 3);
    buildListSide(listSide);
    buildEditorSide(editorSide);
    connectHandlers();
}

void TasksTab::buildListSide(QWidget *side)
{
    auto *column = new QVBoxLayout(side);
    column->setContentsMargins(0, 0, 0, 0);

    ListViewS = named(new QTreeWidget(side), QStringLiteral("ListViewS"));
    ReportList::setUp(ListViewS, {QStringLiteral("Name"), QStringLiteral("Last Executed")});
    ListViewS->header()->setSectionResizeMode(1, QHeaderView::Fixed);
    ListViewS->header()->resizeSection(1, 150);
    DeleteTask1 = named(new QAction(QStringLiteral("Delete Task"), ListViewS), QStringLiteral("DeleteTask1"));
    ListViewS->addAction(DeleteTask1);
    ListViewS->setContextMenuPolicy(Qt::ActionsContextMenu);
    column->addWidget(ListViewS, 1);

    ButtonRunTask = textButton(QStringLiteral("Run Task"), QStringLiteral("ButtonRunTask"), side);
    ButtonEditTasksJson = textButton(QStringLiteral("Edit tasks.json"), QStringLiteral("ButtonEditTasksJson"), side);
    ButtonRefreshTasks = textButton(QStringLiteral("Refresh Tasks"), QStringLiteral("ButtonRefreshTasks"), side);
    ButtonNewTask = textButton(QStringLiteral("New Task"), QStringLiteral("ButtonNewTask"), side);
    ButtonDeleteTask = textButton(QStringLiteral("Delete Task"), QStringLiteral("ButtonDeleteTask"), side);
    for (QPushButton *button :
         {ButtonRunTask, ButtonEditTasksJson, ButtonRefreshTasks, ButtonNewTask, ButtonDeleteTask}) {
        column->addWidget(button);
    }

    auto *moves = new QHBoxLayout;
    ButtonUpTask =
        ReportList::iconButton(QStringLiteral("up"), QStringLiteral("ButtonUpTask"), QStringLiteral("Up"), side);
    ButtonDownTask =
        ReportList::iconButton(QStringLiteral("down"), QStringLiteral("ButtonDownTask"), QStringLiteral("Down"), side);
    ButtonTopTask =
        ReportList::iconButton(QStringLiteral("top"), QStringLiteral("ButtonTopTask"), QStringLiteral("Top"), side);
    ButtonBottomTask = ReportList::iconButton(QStringLiteral("bottom"), QStringLiteral("ButtonBottomTask"),
                                              QStringLiteral("Bottom"), side);
    for (QToolButton *button : {ButtonUpTask, ButtonDownTask, ButtonTopTask, ButtonBottomTask}) {
        moves->addWidget(button);
    }
    moves->addStretch();
    column->addLayout(moves);
}

void TasksTab::buildEditorSide(QWidget *side)
{
    auto *grid = new QGridLayout(side);
    grid->setContentsMargins(0, 0, 0, 0);
    int row = 0;
    const auto addRow = [&](const QString &label, QWidget *field, QWidget *after = nullptr) {
        grid->addWidget(new QLabel(label, side), row, 0, Qt::AlignTop);
        grid->addWidget(field, row, 1);
        if (after) {
            grid->addWidget(after, row, 2, Qt::AlignTop);
        }
        ++row;
    };

    EditTaskName = named(new QLineEdit(side), QStringLiteral("EditTaskName"));
    SpinEdit1 = named(new NumberField(30, side), QStringLiteral("SpinEdit1"));
    ComboBox2 = named(new QComboBox(side), QStringLiteral("ComboBox2"));
    ComboBox2->setEditable(false);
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
    addRow(QStringLiteral("Prompt:"), Memo2);
    addRow(QStringLiteral("Input Image/Audio:"), EditVision2, ButtonInputImageAudio);
    addRow(QStringLiteral("Output File:"), EditDest2, ButtonOutputFile2);
    grid->addWidget(ButtonSaveTask, row, 1, Qt::AlignLeft);
    grid->setRowStretch(promptRow, 1);
    grid->setColumnStretch(1, 1);
}

void TasksTab::connectHandlers()
{
    connect(new ListClickWatcher(ListViewS), &ListClickWatcher::clicked, this, &TasksTab::ListViewSClick);
    connect(DeleteTask1, &QAction::triggered, this, &TasksTab::DeleteTask1Click);
    connect(ButtonRunTask, &QPushButton::clicked, this, &TasksTab::ButtonRunTaskClick);
    connect(ButtonEditTasksJson, &QPushButton::clicked, this, &TasksTab::ButtonEditTasksJsonClick);
    connect(ButtonRefreshTasks, &QPushButton::clicked, this, &TasksTab::ButtonRefreshTasksClick);
    connect(ButtonNewTask, &QPushButton::clicked, this, &TasksTab::ButtonNewTaskClick);
    connect(ButtonDeleteTask, &QPushButton::clicked, this, &TasksTab::ButtonDeleteTaskClick);
    connect(ButtonUpTask, &QToolButton::clicked, this, &TasksTab::ButtonUpTaskClick);
    connect(ButtonDownTask, &QToolButton::clicked, this, &TasksTab::ButtonDownTaskClick);
    connect(ButtonTopTask, &QToolButton::clicked, this, &TasksTab::ButtonTopTaskClick);
    connect(ButtonBottomTask, &QToolButton::clicked, this, &TasksTab::ButtonBottomTaskClick);
    connect(Button1, &QToolButton::clicked, this, &TasksTab::Button1Click);
    connect(ButtonInputImageAudio, &QPushButton::clicked, this, &TasksTab::ButtonInputImageAudioClick);
    connect(ButtonOutputFile2, &QPushButton::clicked, this, &TasksTab::ButtonOutputFile2Click);
    connect(ButtonSaveTask, &QPushButton::clicked, this, &TasksTab::ButtonSaveTaskClick);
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
    ListViewS->clear();
    for (const TTaskConfig &task : m_store.TaskList()) {
        ListViewS->addTopLevelItem(new QTreeWidgetItem(QStringList{task.Name, task.LastRun}));
    }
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
        ReportList::selectRow(ListViewS, 0);
        loadTask(0);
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

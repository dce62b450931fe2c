// The "Scheduled Tasks" tab's controls, the filling of the task list, and loading or preparing a task.
#include "ui/taskstab.h"

#include "base/translation.h"
#include "config/blanktext.h"
#include "config/taskstore.h"
#include "ui/dialogs.h"
#include "ui/inputlist.h"
#include "queue/taskschedule.h"
#include "ui/memotext.h"
#include "ui/modelnames.h"
#include "ui/numberfield.h"
#include "ui/reorderablelist.h"
#include "ui/reportlist.h"
#include "ui/schemabox.h"
#include "ui/slotguard.h"
#include "ui/taskrows.h"

#include <algorithm>
#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimeEdit>
#include <QToolButton>
#include <QTreeView>

using ReportList::named;
using ReportList::textButton;

namespace {

// The task editor's fields scroll up and down on a screen too low for them all, never sideways: the
// area is as wide as the fields need, and asks for their whole height where the screen has it.
class EditorScrollArea final : public QScrollArea
{
public:
    explicit EditorScrollArea(QWidget *parent) : QScrollArea(parent)
    {
        setWidgetResizable(true);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setFocusPolicy(Qt::NoFocus); // Tab goes from field to field, and the area follows it
    }

    QSize minimumSizeHint() const override
    {
        const int width = widget() ? widget()->minimumSizeHint().width() : 0;
        return {width + verticalScrollBar()->sizeHint().width(), QScrollArea::minimumSizeHint().height()};
    }

    QSize sizeHint() const override
    {
        if (!widget()) {
            return QScrollArea::sizeHint();
        }
        const QSize fields = widget()->minimumSizeHint();
        return {fields.width() + verticalScrollBar()->sizeHint().width(),
                std::max(fields.height(), widget()->heightForWidth(fields.width()))};
    }

protected:
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::LayoutRequest) {
            updateGeometry(); // the fields' room changed with their texts
        }
        return QScrollArea::event(event);
    }
};

// The fields inside it: as tall as their minimum at a width, the prompt box taking what room is left,
// rather than as tall as every field would like.
class EditorFields final : public QWidget
{
public:
    using QWidget::QWidget;

    int heightForWidth(int width) const override
    {
        return layout() ? layout()->totalMinimumHeightForWidth(width) : QWidget::heightForWidth(width);
    }
};

} // namespace

TasksTab::TasksTab(TaskStore &store, ModelNames &names, QWidget *parent) : QWidget(parent), m_store(store)
{
    auto *layout = new QHBoxLayout(this);
    auto *editorScroll = named(new EditorScrollArea(this), QStringLiteral("ScrollTaskEditor"));
    auto *editorSide = new EditorFields(editorScroll);
    buildListSide();
    // Half the page for the list, so that task names have room beside "Last Executed"; at least room for
    // the names and schedules of the tasks, whatever the editor holds.
    m_listSide->setMinimumWidth(fontMetrics().averageCharWidth() * 40);
    layout->addWidget(m_listSide, 1);
    layout->addWidget(editorScroll, 1);
    buildEditorSide(editorSide);
    editorScroll->setWidget(editorSide);
    names.feed(m_modelBox);
    connectHandlers();
    markEditorClean();
}

// The rows come first because the list side is built over them, and the view is taken from the
// list side, not created here. The operations capture this and act on m_store directly; what the
// tab itself must do after a delete or a move hangs on the signals joined in connectHandlers.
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
    m_rows = new TaskRows(m_store, this);
    m_listSide = new ReorderableList(m_rows, names, std::move(deleteRule), std::move(operations), this);
    m_taskList = m_listSide->view();
    addScheduleColumns();
    m_runTaskButton = m_listSide->addButton(Tr("Run Task"), "ButtonRunTask");
    m_editFileButton = m_listSide->addButton(Tr("Edit tasks.json"), "ButtonEditTasksJson");
    m_refreshButton = m_listSide->addButton(Tr("Refresh Tasks"), "ButtonRefreshTasks");
    m_newTaskButton = m_listSide->addButton(Tr("New Task"), "ButtonNewTask");
    m_listSide->addDeleteButton(Tr("Delete Task"), "ButtonDeleteTask");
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

    m_nameEdit = named(new QLineEdit(side), QStringLiteral("EditTaskName"));
    m_intervalField = named(new NumberField(30, side), QStringLiteral("SpinEdit1"));
    m_modelBox = named(new QComboBox(side), QStringLiteral("ComboBox2"));
    m_modelBox->setEditable(false);
    ReportList::capList(m_modelBox, 20);
    ReportList::fitToLayout(m_modelBox);
    m_editModelButton = ReportList::iconButton(QStringLiteral("edit"), QStringLiteral("Button1"), Tr("Edit"), side);
    m_systemEdit = named(new QPlainTextEdit(side), QStringLiteral("MemoSystem2"));
    m_systemEdit->setTabChangesFocus(true);
    m_systemEdit->setAccessibleName(Tr("System instructions"));
    fitLines(m_systemEdit, 2);
    m_promptEdit = named(new QPlainTextEdit(side), QStringLiteral("Memo2"));
    m_promptEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_promptEdit->setTabChangesFocus(true); // Tab moves on, as in every other field
    m_inputEdit = named(new QLineEdit(side), QStringLiteral("EditVision2"));
    m_browseInputButton = textButton(Tr("Browse..."), QStringLiteral("ButtonInputImageAudio"), side);
    m_moreInputsList = new InputList(QStringLiteral("ListMoreInputs2"), side);
    m_schemaEdit = SchemaBox::makeEdit(side, QStringLiteral("EditSchema2"));
    m_browseSchemaButton = SchemaBox::makeFileButton(m_schemaEdit, side, QStringLiteral("ButtonSchemaFile2"));
    m_outputEdit = named(new QLineEdit(side), QStringLiteral("EditDest2"));
    m_browseOutputButton = textButton(Tr("Browse..."), QStringLiteral("ButtonOutputFile2"), side);
    m_saveTaskButton = textButton(Tr("Save Task"), QStringLiteral("ButtonSaveTask"), side);

    addRow(Tr("Name:"), m_nameEdit);
    addScheduleRows(grid, row, side);
    addRow(Tr("Model:"), m_modelBox, m_editModelButton);
    addRow(Tr("System:"), m_systemEdit, nullptr, Qt::AlignTop);
    const int promptRow = row;
    addRow(Tr("Prompt:"), m_promptEdit, nullptr, Qt::AlignTop);
    addRow(Tr("Input Image/Audio:"), m_inputEdit, m_browseInputButton);
    {
        auto *buttons = new QWidget(side);
        auto *column = new QVBoxLayout(buttons);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(m_moreInputsList->addButton());
        column->addWidget(m_moreInputsList->removeButton());
        column->addStretch();
        addRow(Tr("More inputs:"), m_moreInputsList, buttons, Qt::AlignTop);
    }
    addRow(Tr("Schema:"), m_schemaEdit, m_browseSchemaButton);
    addRow(Tr("Output File:"), m_outputEdit, m_browseOutputButton);
    addOptionRow(grid, row, side);
    addUnattendedRows(grid, row, side);
    addAnswerRows(grid, row, side);
    grid->addWidget(m_saveTaskButton, row, 1, Qt::AlignLeft);
    grid->setRowStretch(promptRow, 1);
    grid->setColumnStretch(1, 1);

    // Tab follows the editor as it reads, whichever schedule fields show (hidden ones are passed by).
    QList<QWidget *> order{m_nameEdit, m_scheduleKindBox, m_intervalField, m_atTimeEdit};
    for (QToolButton *day : std::as_const(m_weekdayButtons)) {
        order.append(day);
    }
    order << m_cronEdit << m_modelBox << m_editModelButton << m_systemEdit << m_promptEdit << m_inputEdit << m_browseInputButton
          << m_moreInputsList << m_moreInputsList->addButton() << m_moreInputsList->removeButton() << m_schemaEdit
          << m_browseSchemaButton << m_outputEdit << m_browseOutputButton << m_enabledBox << m_onlyWhenChangedBox << m_fallbackEdit
          << m_missedBox << m_staleAfterBox << m_deliverList << m_addTargetButton << m_removeTargetButton
          << m_skipIfEdit << m_skipUnchangedBox << m_saveTaskButton;
    ReportList::chainTabOrder(order);
}

void TasksTab::connectHandlers()
{
    auto *showHistory = new QAction(Tr("Show History"), m_taskList);
    showHistory->setObjectName(QStringLiteral("ShowHistory1"));
    m_taskList->addAction(showHistory);
    connect(showHistory, &QAction::triggered, this, [this] {
        SlotGuard::guarded([this] {
            const int row = selectedTask();
            if (row >= 0 && row < m_store.TaskList().size()) {
                emit historyRequested(m_store.TaskList().at(row).Name);
            }
        });
    });
    // The editor follows the selection, whether a click or the keyboard moved it, so that "Save Task"
    // always writes the task the editor shows; a click on the selected row loads it again.
    connect(m_taskList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            SlotGuard::slot(this, &TasksTab::ListViewSSelectItem));
    connect(new ListClickWatcher(m_taskList), &ListClickWatcher::clicked, this,
            SlotGuard::slot(this, &TasksTab::ListViewSClick));
    connect(m_listSide, &ReorderableList::deleted, this, SlotGuard::slot(this, &TasksTab::taskDeleted));
    connect(m_listSide, &ReorderableList::moved, this, SlotGuard::slot(this, &TasksTab::taskMoved));
    const struct
    {
        QAbstractButton *button;
        void (TasksTab::*handler)();
    } buttons[] = {
        {m_runTaskButton, &TasksTab::ButtonRunTaskClick},
        {m_editFileButton, &TasksTab::ButtonEditTasksJsonClick},
        {m_refreshButton, &TasksTab::ButtonRefreshTasksClick},
        {m_newTaskButton, &TasksTab::ButtonNewTaskClick},
        {m_editModelButton, &TasksTab::Button1Click},
        {m_browseInputButton, &TasksTab::ButtonInputImageAudioClick},
        {m_browseOutputButton, &TasksTab::ButtonOutputFile2Click},
        {m_saveTaskButton, &TasksTab::ButtonSaveTaskClick},
    };
    for (const auto &b : buttons) {
        connect(b.button, &QAbstractButton::clicked, this, SlotGuard::slot(this, b.handler));
    }
    connectScheduleEditor();
}

void TasksTab::setNewTaskDefaults(std::function<PromptDraft()> defaults)
{
    // Kept as a function and called for each new task, so the defaults are those of that moment,
    // not of the time they were set.
    m_newTaskDefaults = std::move(defaults);
}

void TasksTab::scheduleFrom(const PromptDraft &draft)
{
    if (!confirmReplacingEdits()) {
        return;
    }
    selectQuietly(-1);
    NewTaskOlustur(); // the new task is appended, whatever task the editor held
    m_nameEdit->setText(Tr("New Task"));
    m_modelBox->setCurrentIndex(draft.modelIndex);
    m_promptEdit->setPlainText(draft.prompt);
    m_systemEdit->setPlainText(draft.system);
    m_inputEdit->setText(draft.input);
    m_schemaEdit->setText(draft.schema);
    m_moreInputsList->setInputs(draft.moreInputs);
    m_outputEdit->setText(draft.output);
    m_saveTaskButton->click();
}

PromptDraft TasksTab::editorDraft() const
{
    return PromptDraft{m_modelBox->currentIndex(), m_modelBox->currentText(), memoText(m_promptEdit),
                       m_inputEdit->text(), m_outputEdit->text(), memoText(m_systemEdit),
                       m_schemaEdit->text().trimmed(), m_moreInputsList->inputs()};
}

QString TasksTab::editorTaskName() const
{
    return m_nameEdit->text();
}

// The window's own changes of the editor (a saved model chosen, the start-up's output file) are not
// the user's edits: an editor that held none still holds none.
void TasksTab::selectModel(int index)
{
    const bool clean = !hasUnsavedEdits();
    m_modelBox->setCurrentIndex(index < m_modelBox->count() ? index : -1);
    if (clean) {
        markEditorClean();
    }
}

void TasksTab::selectModelNamed(const QString &name)
{
    const bool clean = !hasUnsavedEdits();
    // With repeated names the last match stays selected.
    for (int i = 0; i < m_modelBox->count(); ++i) {
        if (m_modelBox->itemText(i) == name) {
            m_modelBox->setCurrentIndex(i);
        }
    }
    if (clean) {
        markEditorClean();
    }
}

void TasksTab::setOutputFile(const QString &path)
{
    const bool clean = !hasUnsavedEdits();
    m_outputEdit->setText(path);
    if (clean) {
        markEditorClean();
    }
}

int TasksTab::selectedTask() const
{
    return ReportList::selectedRow(m_taskList);
}

void TasksTab::RefreshTaskList()
{
    // Without this, clearing the selection below would reset the editor through NewTaskOlustur,
    // and selecting the task again would load it over edits not saved yet.
    const QScopedValueRollback quiet(m_selectingQuietly, true);
    m_rows->reload();
    m_taskList->setCurrentIndex({});
    m_taskList->clearSelection();
    // A refresh (a scheduler tick stamping LastRun, a reload) must not cut the editor off its task:
    // "Save Task" would otherwise append a copy and leave the task itself unchanged.
    m_editedRow = findEditedTask();
    // When the task is gone the row is now -1: the fields keep their text, but the editor counts
    // as holding a new task.
    if (m_editedRow >= 0) {
        ReportList::selectRow(m_taskList, m_editedRow);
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
    // Any row outside the store's list, not just -1, means a new task: with 3 tasks, row 3 is
    // stored as -1.
    m_editedRow = row >= 0 && row < m_store.TaskList().size() ? row : -1;
    // A copy, not a reference, because the store's list may be changed or reloaded before the task
    // is looked for again.
    m_editedTask = m_editedRow >= 0 ? m_store.TaskList().at(m_editedRow) : TTaskConfig();
}

// Compares contents because positions shift. If B is edited at row 1 of A, B, C and A disappears,
// row 1 now holds C, so the search finds B at row 0. If no entry matches, the result is -1.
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
    m_nameEdit->clear();
    m_intervalField->setValue(30);
    const PromptDraft home = m_newTaskDefaults ? m_newTaskDefaults() : PromptDraft{};
    m_modelBox->setCurrentIndex(home.modelIndex);
    m_promptEdit->clear();
    m_systemEdit->clear();
    m_inputEdit->clear();
    m_schemaEdit->clear();
    m_moreInputsList->setInputs({});
    m_outputEdit->setText(home.output);
    resetSchedule();
    markEditorClean();
}

void TasksTab::showLastResult(int row)
{
    m_rows->refreshLastResult(row);
}

void TasksTab::selectFirstTask()
{
    if (m_rows->rowCount() > 0) {
        // Selected quietly and then loaded by hand, so the task is loaded once, and also when row
        // 0 was already selected and no change would be signalled.
        selectQuietly(0);
        loadTask(0);
    }
}

void TasksTab::selectQuietly(int row)
{
    // The selection signal arrives while the call below is still running, so the flag need only
    // last for this scope. The rollback restores the earlier value, not plain false, so use inside
    // another quiet section is harmless.
    const QScopedValueRollback quiet(m_selectingQuietly, true);
    if (row < 0) {
        m_taskList->clearSelection();
    } else {
        ReportList::selectRow(m_taskList, row);
    }
}

void TasksTab::ListViewSSelectItem(const QItemSelection &selected)
{
    if (m_selectingQuietly) {
        return;
    }
    const int target = selected.isEmpty() ? -1 : selected.indexes().constFirst().row();
    if ((target < 0 && selectedTask() >= 0) || (target >= 0 && target == m_editedRow && hasUnsavedEdits())) {
        return; // the editor keeps the task it holds, with what is typed in it
    }
    if (target != m_editedRow || target < 0) {
        if (!confirmReplacingEdits()) {
            selectQuietly(m_editedRow); // the list stays on the task the editor holds
            return;
        }
        selectQuietly(target); // a save in between selected the saved task
    }
    if (target >= 0) {
        loadTask(target);
    } else {
        NewTaskOlustur();
    }
}

void TasksTab::ListViewSClick()
{
    const int row = selectedTask();
    // A click on the task being edited keeps what is typed; after the question of a selection change
    // the editor holds no edits of another task.
    if (hasUnsavedEdits()) {
        return;
    }
    if (row < 0) {
        NewTaskOlustur();
    } else {
        loadTask(row);
    }
}

QStringList TasksTab::editorState() const
{
    const auto on = [](bool value) { return value ? QStringLiteral("1") : QStringLiteral("0"); };
    QStringList state{m_nameEdit->text(),
                      m_intervalField->text(),
                      m_modelBox->currentText(),
                      memoText(m_promptEdit),
                      memoText(m_systemEdit),
                      m_inputEdit->text(),
                      m_schemaEdit->text(),
                      m_moreInputsList->inputs().join(QLatin1Char('\n')),
                      m_outputEdit->text(),
                      QString::number(m_scheduleKindBox->currentIndex()),
                      m_atTimeEdit->time().toString(QStringLiteral("HH:mm")),
                      m_cronEdit->text(),
                      on(m_enabledBox->isChecked()),
                      on(m_onlyWhenChangedBox->isChecked())};
    for (const QToolButton *day : m_weekdayButtons) {
        state.append(on(day->isChecked()));
    }
    state.append(answerRulesState());
    return state;
}

void TasksTab::markEditorClean()
{
    m_cleanState = editorState();
}

bool TasksTab::hasUnsavedEdits() const
{
    return editorState() != m_cleanState;
}

bool TasksTab::confirmReplacingEdits()
{
    if (!hasUnsavedEdits()) {
        return true;
    }
    const QString typed = trimControls(m_nameEdit->text());
    const QString name = !typed.isEmpty()       ? typed
                         : m_editedRow >= 0     ? m_editedTask.Name
                                                : Tr("New Task");
    switch (Dialogs::askSaveChanges(name)) {
    case Dialogs::mrYes:
        return saveTask();
    case Dialogs::mrNo:
        return true;
    default:
        return false;
    }
}

void TasksTab::loadTask(int index)
{
    if (index < 0 || index >= m_store.TaskList().size()) {
        return;
    }
    bindEditor(index);
    const TTaskConfig &task = m_store.TaskList().at(index);
    m_nameEdit->setText(task.Name);
    m_intervalField->setValue(task.Minutes);
    m_promptEdit->setPlainText(task.Prompt);
    m_systemEdit->setPlainText(task.System);
    m_inputEdit->setText(task.Vision);
    m_schemaEdit->setText(task.Schema);
    m_moreInputsList->setInputs(task.MoreInputs);
    m_outputEdit->setText(task.Destination);
    for (QLineEdit *field : {m_nameEdit, m_inputEdit, m_schemaEdit, m_outputEdit}) {
        ReportList::showStart(field);
    }
    const int model = m_modelBox->findText(task.Model, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (model >= 0) {
        m_modelBox->setCurrentIndex(model);
    }
    loadSchedule(task);
    markEditorClean();
}

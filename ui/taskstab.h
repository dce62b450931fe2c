// The "Scheduled Tasks" tab: the task list with its buttons and the task editor.
#pragma once

#include "config/taskstore.h"
#include "ui/promptdraft.h"

#include <functional>
#include <QDateTime>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class ModelNames;
class NumberField;
struct SchedulerMemory;
struct TTaskConfig;
class QCheckBox;
class QGridLayout;
class QLabel;
class QTimeEdit;
class QAction;
class QComboBox;
class QLineEdit;
class InputList;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QListWidget;
class QToolButton;
class QItemSelection;
class QTreeView;
class ReorderableList;
class TaskRows;

class TasksTab final : public QWidget
{
    Q_OBJECT

public:
    // names: the model list every model box of the window shows.
    TasksTab(TaskStore &store, ModelNames &names, QWidget *parent = nullptr);
    ~TasksTab() override;

    // Where a new task takes its model and output file from (the Home tab).
    void setNewTaskDefaults(std::function<PromptDraft()> defaults);
    // "Schedule" on the Home tab: a new task made of draft, named "New Task", saved at the end of the list.
    void scheduleFrom(const PromptDraft &draft);
    // What the editor holds, as "Run Task" queues it, and the task's name.
    PromptDraft editorDraft() const;
    QString editorTaskName() const;
    // Chooses the model at index in the editor's model box (-1: none).
    void selectModel(int index);
    // Chooses the last model of that name, when there is one.
    void selectModelNamed(const QString &name);
    // Puts a path into the editor's output box.
    void setOutputFile(const QString &path);

    // Shows the task list as it is now in m_taskList. The task the editor is bound to, when it
    // is still in the list, is selected again (without loading it); otherwise nothing is selected.
    void RefreshTaskList();
    // The "Last result" column and the status picture of one row, after a run of its task.
    void showLastResult(int row);

    // NewTaskOlustur: "create a new task". Prepares the editor for a new task from the Home tab's
    // model and output file.
    void NewTaskOlustur();
    // Selects the first row, when there is one, and loads it into the editor.
    void selectFirstTask();

    // The selected row of m_taskList, or -1.
    int selectedTask() const;
    // The row of the task the editor holds, or -1 when it holds a new task; "Save Task" updates it.
    int editedTask() const { return m_editedRow; }

    // Refills m_taskList from the task list, which a save may have changed (another program's tasks come
    // in with it): the task selected before stays selected where it is now, and the editor is left alone.
    void refreshKeepingSelection();
    // Reads tasks.json again when another program changed it: the list shows the file, the same task
    // stays selected when it is still there, and the editor keeps whatever it holds, saved or not.
    // True when the file had changed.
    bool reloadIfChanged();

    // What the Schedule and Next Run columns and the editor's preview are reckoned with: the scheduler's
    // memory (tasks that never ran count from when it first saw them) and the clock.
    void setScheduleContext(SchedulerMemory *memory, std::function<QDateTime()> clock);
    // Refills the Next Run column, as time passes.
    void updateNextRuns();
    // The editor's "Only when the source changed", for a run started with "Run Task".
    bool onlyWhenChangedChecked() const;
    // The editor's "If it fails, try" models, for a run started with "Run Task".
    QStringList editorFallback() const;
    // The editor's targets and gates, for a run started with "Run Task".
    AnswerRules editorAnswerRules() const;

    // Before the window closes: asks "Save changes to ...?" about edits not saved yet. False on Cancel
    // (or a save that failed): the window stays open.
    bool confirmClosing() { return confirmReplacingEdits(); }

Q_SIGNALS:
    // m_editModelButton "Edit": show this model (an index of the model list, -1 for none) in the model editor.
    void editModelRequested(int index);
    // "Run Task" passed its check: the task at row is to be stamped and queued with the editor's contents.
    void runTaskRequested(int row);
    // "Show History" of the list's context menu: the History tab is to show this task's runs.
    void historyRequested(const QString &task);

private:
    // The controls; the comment gives each one's object name, which tests find it by.
    QTreeView *m_taskList;           // ListViewS: over m_rows
    QPushButton *m_runTaskButton;    // ButtonRunTask
    QPushButton *m_editFileButton;   // ButtonEditTasksJson
    QPushButton *m_refreshButton;    // ButtonRefreshTasks
    QPushButton *m_newTaskButton;    // ButtonNewTask
    // The delete action and the delete and move buttons belong to the list side.

    QLineEdit *m_nameEdit;             // EditTaskName
    NumberField *m_intervalField;      // SpinEdit1
    QComboBox *m_modelBox;             // ComboBox2
    QToolButton *m_editModelButton;    // Button1
    QPlainTextEdit *m_systemEdit;      // MemoSystem2: system instructions sent with the prompt
    QPlainTextEdit *m_promptEdit;      // Memo2
    QLineEdit *m_inputEdit;            // EditVision2
    QPushButton *m_browseInputButton;  // ButtonInputImageAudio
    InputList *m_moreInputsList;       // ListMoreInputs2 (+ "Add", "Remove"): the inputs after EditVision2
    QLineEdit *m_schemaEdit;           // EditSchema2: the JSON Schema the answer must follow
    QPushButton *m_browseSchemaButton; // ButtonSchemaFile2
    QLineEdit *m_outputEdit;           // EditDest2
    QPushButton *m_browseOutputButton; // ButtonOutputFile2
    QPushButton *m_saveTaskButton;     // ButtonSaveTask

    // The schedule's kind and its fields, the preview of the next three times, and the task's switches.
    QComboBox *m_scheduleKindBox;          // ComboScheduleKind
    QTimeEdit *m_atTimeEdit;               // TimeEditAt
    QList<QToolButton *> m_weekdayButtons; // Monday to Sunday, checkable
    QLineEdit *m_cronEdit;                 // EditCron
    QLabel *m_nextRunsLabel;               // LabelNextRuns
    QCheckBox *m_enabledBox;               // CheckBoxEnabled
    QCheckBox *m_onlyWhenChangedBox;       // CheckBoxOnlyWhenChanged
    // Unattended runs (taskstab_unattended.cpp): the models that answer when this one fails, what a start
    // does about missed times, and after how many runs without an answer the task is reported.
    QLineEdit *m_fallbackEdit = nullptr;  // EditFallback: "If it fails, try", names separated by commas
    QComboBox *m_missedBox = nullptr;     // ComboMissed
    QSpinBox *m_staleAfterBox = nullptr;  // SpinStaleAfter: 0 is never
    QListWidget *m_deliverList = nullptr;      // ListDeliverTargets
    QPushButton *m_addTargetButton = nullptr;  // ButtonAddTarget
    QPushButton *m_removeTargetButton = nullptr; // ButtonRemoveTarget
    QLineEdit *m_skipIfEdit = nullptr;         // EditSkipIf
    QCheckBox *m_skipUnchangedBox = nullptr;   // CheckBoxSkipUnchangedAnswer

    void buildListSide();
    void buildEditorSide(QWidget *side);
    void connectHandlers();

    void ListViewSSelectItem(const QItemSelection &selected);
    // What the editor shows, field by field, to tell edits not saved yet from what was loaded or saved.
    QStringList editorState() const;
    void markEditorClean();
    bool hasUnsavedEdits() const;
    // Before the editor's contents are replaced: asks "Save changes to ...?" when they hold unsaved
    // edits. True to go on (saved, discarded, or nothing to save); false on Cancel or a save that failed.
    bool confirmReplacingEdits();
    // "Save Task": false, after a warning, when the editor cannot be saved.
    bool saveTask();
    void ListViewSClick();
    // Selects row (-1: none) without loading it into the editor.
    void selectQuietly(int row);
    void loadTask(int index);
    // Binds the editor to the task at row (-1: a new task), remembering what identifies it.
    void bindEditor(int row);
    // The row of the bound task in the refreshed list, or -1 when it is gone.
    int findEditedTask() const;

    void ButtonRunTaskClick();
    void ButtonEditTasksJsonClick();
    void ButtonRefreshTasksClick();
    void ButtonNewTaskClick();
    void Button1Click();
    void ButtonInputImageAudioClick();
    void ButtonOutputFile2Click();
    void ButtonSaveTaskClick();

    // Warns about a relative path in m_outputEdit and focuses it; false when the path may not be used.
    bool checkOutputPath();
    // The list's Schedule, Next Run and Last Executed columns (taskstab_schedule.cpp).
    void addScheduleColumns();
    // The editor's schedule rows, added at `row` of the grid, and its switches.
    void addScheduleRows(QGridLayout *grid, int &row, QWidget *side);
    void addOptionRow(QGridLayout *grid, int &row, QWidget *side);
    void connectScheduleEditor();
    void showScheduleKind();
    void updatePreview();
    void loadSchedule(const TTaskConfig &task);
    void resetSchedule();
    // The editor's schedule into task (Schedule, Minutes, Enabled, OnlyWhenChanged); previous is the
    // stored task being replaced, if any. False, after a warning, when the rule cannot be read.
    bool applySchedule(TTaskConfig &task, const TTaskConfig *previous);
    QString scheduleFromEditor() const;
    void addUnattendedRows(QGridLayout *grid, int &row, QWidget *side);
    void resetUnattended();
    void loadUnattended(const TTaskConfig &task);
    // The editor's fallback, missed-times and stale fields into task; false, after a warning, when a
    // fallback names no model of the list.
    bool applyUnattended(TTaskConfig &task);
    void addAnswerRows(QGridLayout *grid, int &row, QWidget *side);
    void resetAnswerRules();
    void loadAnswerRules(const TTaskConfig &task);
    // The editor's targets and gates into task; false, after a warning, when skipIf is no pattern.
    bool applyAnswerRules(TTaskConfig &task);
    void addDeliveryTarget();
    void removeDeliveryTarget();
    void showTargetsFocus();
    QStringList answerRulesState() const;

    // After the list side deleted or moved an entry and saved the list.
    void taskDeleted();
    void taskMoved(int newRow);

    TaskStore &m_store;
    TaskRows *m_rows = nullptr; // what m_taskList shows
    ReorderableList *m_listSide = nullptr;
    bool m_selectingQuietly = false;
    QStringList m_cleanState; // editorState() as last loaded, prepared or saved
    // The task the editor is bound to: its row and the task as loaded or saved. A refresh may renumber
    // or restamp tasks (the scheduler stamps LastRun), so the task is found again by its contents.
    int m_editedRow = -1;
    TTaskConfig m_editedTask;
    std::function<PromptDraft()> m_newTaskDefaults; // the Home tab's model and output file
    QLabel *m_scheduleFieldLabel = nullptr; // "Execution Interval:", "At:" or "Cron:"
    class QStackedWidget *m_scheduleFields = nullptr;
    // Sizes the columns to the list's width: the name keeps room for the start of a name, the others
    // share the rest; a list too narrow for their captions scrolls sideways.
    void fitScheduleColumns();
    std::function<QDateTime()> m_clock = [] { return QDateTime::currentDateTime(); };
};

// The "Scheduled Tasks" tab: the task list with its buttons and the task editor.
#pragma once

#include <QPointer>
#include <QWidget>

class NumberField;
class TaskStore;
class QAction;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QItemSelection;
class QTreeWidget;
class ReorderableList;

class TasksTab final : public QWidget
{
    Q_OBJECT

public:
    explicit TasksTab(TaskStore &store, QWidget *parent = nullptr);

    // The Home tab's model box (ComboBox1) and output box (EditDest), read when a new task is prepared.
    void linkHome(QComboBox *homeModelBox, QLineEdit *homeOutputBox);

    // Empties ListViewS and refills it from the task list; nothing is selected afterwards.
    void RefreshTaskList();
    // The "Last result" column and the status picture of each row, from the task list as it is.
    void showLastResults();
    // The same for one row, after a run of its task.
    void showLastResult(int row);

    // Prepares the editor for a new task from the Home tab's model and output file.
    void NewTaskOlustur();
    // Selects the first row, when there is one, and loads it into the editor.
    void selectFirstTask();

    // The selected row of ListViewS, or -1.
    int selectedTask() const;

    QTreeWidget *ListViewS;
    QAction *DeleteTask1;
    QPushButton *ButtonRunTask;
    QPushButton *ButtonEditTasksJson;
    QPushButton *ButtonRefreshTasks;
    QPushButton *ButtonNewTask;
    QPushButton *ButtonDeleteTask;
    QToolButton *ButtonUpTask;
    QToolButton *ButtonDownTask;
    QToolButton *ButtonTopTask;
    QToolButton *ButtonBottomTask;

    QLineEdit *EditTaskName;
    NumberField *SpinEdit1;
    QComboBox *ComboBox2;
    QToolButton *Button1;
    QPlainTextEdit *Memo2;
    QLineEdit *EditVision2;
    QPushButton *ButtonInputImageAudio;
    QLineEdit *EditDest2;
    QPushButton *ButtonOutputFile2;
    QPushButton *ButtonSaveTask;

Q_SIGNALS:
    // Button1 "Edit": show this model (an index of the model list, -1 for none) in the model editor.
    void editModelRequested(int index);
    // "Run Task" passed its check: the task at row is to be stamped and queued with the editor's contents.
    void runTaskRequested(int row);

private:
    void buildListSide();
    void addLastResultColumn();
    void buildEditorSide(QWidget *side);
    void connectHandlers();

    void ListViewSSelectItem(const QItemSelection &selected);
    void ListViewSClick();
    // Selects row (-1: none) without loading it into the editor.
    void selectQuietly(int row);
    void loadTask(int index);

    void ButtonRunTaskClick();
    void ButtonEditTasksJsonClick();
    void ButtonRefreshTasksClick();
    void ButtonNewTaskClick();
    void Button1Click();
    void ButtonInputImageAudioClick();
    void ButtonOutputFile2Click();
    void ButtonSaveTaskClick();

    // After the list side deleted or moved an entry and saved the list.
    void taskDeleted();
    void taskMoved(int newRow);

    TaskStore &m_store;
    ReorderableList *m_listSide = nullptr;
    bool m_selectingQuietly = false;
    // Boxes of the Home tab: they may go first when the window is taken down.
    QPointer<QComboBox> m_homeModelBox;
    QPointer<QLineEdit> m_homeOutputBox;
};

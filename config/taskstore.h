// The user's scheduled tasks and their file tasks.json.
//
// A tasks.json that could not be loaded stays untouched on disk; the next save first copies it
// beside itself as "tasks.json.unreadable" (then "tasks.json (2).unreadable", ...), so the user can
// still recover the tasks it held.
#pragma once

#include "config/answerrules.h"
#include "config/datafile.h"
#include "config/sharedlist.h"

#include <functional>
#include <optional>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// "yyyy-mm-dd hh:nn" whatever the regional settings say.
inline constexpr char LastRunFormat[] = "yyyy-MM-dd HH:mm";
QString FormatLastRun(const QDateTime &when);
// A non-empty text that does not parse gives the earliest possible time (1 January of year 1,
// midnight), so the task is due at once; an empty text gives a null QDateTime.
QDateTime ParseLastRun(const QString &text);
// Times on the wall clock as a count of seconds, the way a due time is reckoned: LastRun plus an
// interval is compared with the clock's reading, without regard to daylight-saving changes in between.
// LastRunWallSeconds gives nullopt for an empty text and the earliest time for one that does not parse.
std::optional<qint64> LastRunWallSeconds(const QString &text);
qint64 WallSeconds(const QDateTime &when);
// The later of two LastRun texts: an empty one is never the later, one that does not parse is the
// earliest time; with equal times, a.
QString LaterLastRun(const QString &a, const QString &b);

struct TTaskConfig
{
    QString Name;
    QString Model; // a TModelConfig::Name
    QString Prompt;
    QString Vision;      // input image/audio path or image address; empty for none
    QString Destination; // output path; a leading "!" asks for overwriting
    qint32 Minutes = 0;
    QString LastRun; // LastRunFormat, empty when never run

    // Optional in tasks.json; a file without them means what it meant before.
    // A calendar rule ("at 09:00 mon-fri" or five cron fields); empty: every Minutes minutes.
    QString Schedule = {};
    // Absent: the task is scheduled once it has been started (a non-empty LastRun). True: scheduled,
    // a task that never ran counted from when the scheduler first saw it. False: runs only by hand.
    std::optional<bool> Enabled = std::nullopt;
    // For a prompt that names its source: no request when the source's text has not changed.
    bool OnlyWhenChanged = false;
    // For unattended runs (config/taskpolicy.h): the models that answer when this one's service fails,
    // what a start does about missed times ("once" when empty), and after how many periods without a
    // good answer the task is reported (0: never).
    QStringList Fallback = {};
    QString Missed = {};
    qint32 StaleAfter = 0;
    // System instructions sent with the prompt; empty for none.
    QString System = {};
    // The JSON Schema the answer must follow, inline or "@path/to/schema.json"; empty for a free answer.
    QString Schema = {};
    // The inputs sent after Vision, in order (files or image addresses); empty for none.
    QStringList MoreInputs = {};
    // Where the answer is delivered, and the gates of "nothing new" (keys deliver, skipIf,
    // skipUnchangedAnswer).
    AnswerRules Rules = {};

    // How its runs went; optional keys of tasks.json, absent while they hold these defaults.
    // "Finished", "Failed: <reason>", "Retrying (2 of 3)"; empty before any run. Text rather than a run
    // status: it carries the reason and the attempts, and tasks.json may hold one a newer version wrote,
    // which is kept and shown as it is.
    QString LastResult{};
    qint32 FailuresInRow = 0;
    bool Paused = false; // set after too many failures in a row; the scheduler passes over it

    bool operator==(const TTaskConfig &) const = default;
};

// Every save is a read-modify-write of tasks.json under the data folder's lock: the file is read as
// it is on disk, this store's changes since its last load or save are applied to it by identity (a
// task's name and its place among the tasks of that name), a task stamped on both sides keeps the
// later LastRun, and the file is replaced atomically. So the window, "promptwright serve" and any
// other writer of the folder never undo one another's changes.
class TaskStore
{
public:
    explicit TaskStore(QString tasksFile);

    const QString &TasksFile() const { return m_tasksFile; }
    const QList<TTaskConfig> &TaskList() const { return m_tasks.items(); }
    // The task in memory only: a change made here is not saved (the stamp of a run goes through StampTask).
    TTaskConfig &task(int index)
    {
        m_editedInMemory = true;
        return m_tasks.items()[index];
    }

    void LoadTasks(); // silent on every failure: the list stays empty and the file untouched
    // Loads the file again when it no longer holds what this store last read or wrote; true when it did.
    bool ReloadIfChanged();
    // Looks at tasks.json without loading or writing anything.
    datafile::FileState TasksFileState() const;
    // Throws AppError on a write failure, or when the data folder's lock cannot be had; the changes
    // stay waiting for the next save then.
    void SaveTasks();
    // Where the task of the last change made before the last save stands now; -1 when it is gone.
    int lastChangedTask() const { return m_lastChanged; }

    void AddTask(const TTaskConfig &task);
    // The task keeps the later of its LastRun on disk and task.LastRun.
    void UpdateTask(int index, const TTaskConfig &task);
    // Sets LastRun to when, unless the task on disk has a later one.
    void StampTask(int index, const QString &when);
    // A change of a few fields, made again on the task as it is on disk when the store saves, so the
    // task's other fields keep what other programs wrote meanwhile. The change is kept until a save
    // succeeds, however many fail first, so it owns what it uses (captures by value, never a reference
    // to the caller's locals).
    void ModifyTask(int index, const std::function<void(TTaskConfig &)> &change);
    void DeleteTask(int index);
    void SwapTasks(int a, int b);
    void MoveTaskUp(int index);
    void MoveTaskDown(int index);
    void MoveTaskToTop(int index);
    void MoveTaskToBottom(int index);

private:
    // Where each task's element starts and ends in the file's text.
    using ElementSpans = QList<std::pair<qsizetype, qsizetype>>;

    // Remembers bytes as the file's text and tasks as what it holds (nullopt: no task list);
    // elements: where each task's element lies in bytes, when this store wrote them, else empty.
    void know(std::optional<QByteArray> bytes, std::optional<QList<TTaskConfig>> tasks, ElementSpans elements);
    // The file's text for tasks: each task that is as it was last known keeps its element's bytes,
    // only the others are written anew. known receives what a load of the text would give, elements
    // where each task's element lies; exact is false when a new element could not be read back.
    QByteArray fileText(const QList<TTaskConfig> &tasks, QList<TTaskConfig> &known, ElementSpans &elements,
                        bool &exact) const;

    QString m_tasksFile;
    datafile::SharedList<TTaskConfig> m_tasks;
    // The file as last read or written here, and what it holds, so that a save after which no other
    // program wrote reads nothing again and rewrites only the tasks that changed.
    std::optional<QByteArray> m_knownBytes;
    std::optional<QList<TTaskConfig>> m_knownTasks;
    ElementSpans m_knownElements;
    int m_lastChanged = -1;
    bool m_editedInMemory = false; // task() gave a task out for a change that is not to be saved
};

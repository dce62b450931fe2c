// The user's scheduled tasks and their file tasks.json.
//
// A tasks.json that could not be loaded stays untouched on disk; the next save first copies it
// beside itself as "tasks.json.unreadable" (then "tasks.json (2).unreadable", ...), so the user can
// still recover the tasks it held.
#pragma once

#include "config/datafile.h"

#include <optional>
#include <QDateTime>
#include <QList>
#include <QString>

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

struct TTaskConfig
{
    QString Name;
    QString Model; // a TModelConfig::Name
    QString Prompt;
    QString Vision;      // input image/audio path or image address; empty for none
    QString Destination; // output path; a leading "!" asks for overwriting
    qint32 Minutes = 0;
    QString LastRun; // LastRunFormat, empty when never run

    // How its runs went; optional keys of tasks.json, absent while they hold these defaults.
    QString LastResult{}; // "Finished", "Failed: <reason>", "Retrying (2 of 3)"; empty before any run
    qint32 FailuresInRow = 0;
    bool Paused = false; // set after too many failures in a row; the scheduler passes over it

    bool operator==(const TTaskConfig &) const = default;
};

class TaskStore
{
public:
    explicit TaskStore(QString tasksFile);

    const QString &TasksFile() const { return m_tasksFile; }
    const QList<TTaskConfig> &TaskList() const { return m_tasks; }
    TTaskConfig &task(int index) { return m_tasks[index]; } // the scheduler stamps LastRun in place

    void LoadTasks(); // silent on every failure: the list stays empty and the file untouched
    // Looks at tasks.json without loading or writing anything.
    datafile::FileState TasksFileState() const;
    void SaveTasks(); // throws AppError on a write failure

    void AddTask(const TTaskConfig &task);
    void UpdateTask(int index, const TTaskConfig &task);
    void DeleteTask(int index);
    void SwapTasks(int a, int b);
    void MoveTaskUp(int index);
    void MoveTaskDown(int index);
    void MoveTaskToTop(int index);
    void MoveTaskToBottom(int index);

private:
    QString m_tasksFile;
    QList<TTaskConfig> m_tasks;
    bool m_fileNeedsPreserving = false;
};

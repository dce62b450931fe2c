// The task scheduler: at the end of an idle queue tick, every task that is due (its interval passed
// since its last run, or a time its calendar rule names came) is stamped and queued, in task-list order.
#pragma once

#include "queue/taskschedule.h"

#include <functional>
#include <QDateTime>
#include <QList>

class RunQueue;
class TaskStore;
struct TTaskConfig;

struct DueTask
{
    int index;
    qint64 lateSeconds;
};

// The tasks due at now with how late each is; a task switched off, paused after failing too often, or
// never started and not switched on, is never due. Remembers in memory when it first saw an enabled task that never ran.
QList<DueTask> findDueTasks(const QList<TTaskConfig> &tasks, const QDateTime &now, SchedulerMemory &memory);

// Positions of the tasks due at now, with a memory of this call only.
QList<int> dueTasks(const QList<TTaskConfig> &tasks, const QDateTime &now);

// Stamps every due task's LastRun with now, saves tasks.json once, lets the task list refresh, and
// queues the tasks; a run queued a minute or more after its time carries "late by N min". The runs are
// queued even when the save fails; the save's AppError is thrown after. Returns how many were queued.
// Without a memory, one lives for this call only.
int runSchedulerPhase(TaskStore &tasks, RunQueue &queue, const QDateTime &now,
                      const std::function<void()> &refreshTaskList, SchedulerMemory *memory = nullptr);

// The note of a run queued late, "late by 12 min"; empty under a minute.
QString lateNote(qint64 lateSeconds);

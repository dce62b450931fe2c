// The task scheduler: at the end of an idle queue tick, every task whose interval has passed since
// its last run is stamped and queued, in task-list order.
#pragma once

#include <functional>
#include <QDateTime>
#include <QList>

class RunQueue;
class TaskStore;
struct TTaskConfig;

// Positions of the tasks due at now: a task is due when now is at or after its LastRun plus Minutes
// minutes (counted in 64-bit seconds); a task that never ran, or that is paused, is never due.
QList<int> dueTasks(const QList<TTaskConfig> &tasks, const QDateTime &now);

// Stamps every due task's LastRun with now, saves tasks.json once, lets the task list refresh, and
// queues the tasks. The runs are queued even when the save fails; the save's AppError is thrown after.
// Returns how many tasks were queued.
int runSchedulerPhase(TaskStore &tasks, RunQueue &queue, const QDateTime &now,
                      const std::function<void()> &refreshTaskList);

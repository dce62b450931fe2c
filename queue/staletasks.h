// Tasks that fell silent: a task with "staleAfter": N that has not finished well for N of its periods
// (its runs failed, it was paused or skipped for the budget, or nothing ran the schedule) is stale. The
// window and serve look once a minute; a task that goes stale is told once (a notification, the failure
// command with PROMPTWRIGHT_STATUS=Stale) and marked in the task list until it answers again.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

class RunLedger;
struct SchedulerMemory;
struct TTaskConfig;

struct StaleNotice
{
    int index = -1; // the task's place in the list
    QString task;
    QString model;
    QString message; // "Task \"Digest\" has given no answer for 3 runs", in English
};

struct StaleLook
{
    QList<StaleNotice> newlyStale; // to be told, once each
    QList<int> changed;            // the places whose mark came or went
};

// Compares each watching task's last good answer (runs.jsonl, through the ledger) with now; marks
// in memory.stale. At most once a minute; other calls answer nothing.
StaleLook lookForStaleTasks(const QList<TTaskConfig> &tasks, const QDateTime &now, RunLedger &ledger,
                            SchedulerMemory &memory);

// "Stale: no answer for 3 runs", for the task list; empty while the task is not stale.
QString staleMark(const TTaskConfig &task, const SchedulerMemory &memory);

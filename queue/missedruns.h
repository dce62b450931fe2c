// A task's times that passed while nothing ran the schedule (the window and serve were closed, the
// machine asleep): "missed": "once" (the default) runs such a task once at the next look, noted
// "late by N min"; "skip" waits for its next time and records nothing.
#pragma once

#include <QDateTime>
#include <QString>

struct SchedulerMemory;
struct TTaskConfig;

// Notes the scheduler's first look of this process (its times before it were missed).
void noteSchedulerLook(SchedulerMemory &memory, const QDateTime &now);
// Whether a task due now, lateSeconds after its time, is one whose time passed before this process
// first looked and that skips such times.
bool skipsThisMissedTime(const TTaskConfig &task, qint64 lateSeconds, const QDateTime &now,
                         const SchedulerMemory &memory);
// The LastRun that makes a skipped task wait for its next time: its last time on the interval's grid
// (counted from its LastRun), or now for a calendar rule.
QString skippedStamp(const TTaskConfig &task, const QDateTime &now);

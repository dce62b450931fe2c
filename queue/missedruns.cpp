/*
 * Decides whether a late task run is dropped and which stamp then stands for its last run; until
 * noteSchedulerLook has set the first look, nothing is skipped.
 */
#include "queue/missedruns.h"

#include "config/taskpolicy.h"
#include "config/taskstore.h"
#include "queue/taskschedule.h"

void noteSchedulerLook(SchedulerMemory &memory, const QDateTime &now)
{
    if (!memory.firstLookWall) {
        memory.firstLookWall = WallSeconds(now);
    }
}

bool skipsThisMissedTime(const TTaskConfig &task, qint64 lateSeconds, const QDateTime &now,
                         const SchedulerMemory &memory)
{
    if (!skipsMissedRuns(task) || lateSeconds < 60 || !memory.firstLookWall) {
        return false;
    }
    // First look 900, now 1000, 300 s late: the due time 700 is skipped.
    return WallSeconds(now) - lateSeconds < *memory.firstLookWall;
}

QString skippedStamp(const TTaskConfig &task, const QDateTime &now)
{
    const std::optional<qint64> last = LastRunWallSeconds(task.LastRun);
    if (!task.Schedule.trimmed().isEmpty() || !last || task.Minutes < 1) {
        return FormatLastRun(now);
    }
    const qint64 period = qint64(task.Minutes) * 60;
    const qint64 passed = WallSeconds(now) - *last;
    if (passed < 0) {
        return FormatLastRun(now);
    }
    // Whole periods only: last 1000, every 10 min, now 2500 gives 1500 / 600 = 2, so 2200.
    return FormatLastRun(fromWallSeconds(*last + passed / period * period, now));
}

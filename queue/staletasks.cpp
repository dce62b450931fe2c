/*
 * Measures how long each watching task has been silent and keeps the verdict in memory.stale,
 * which staleMark reads later. The names already in memory.stale are the previous verdict: only a
 * difference from it is reported, so a task is announced when it goes stale and again only after
 * it has recovered in between.
 */
#include "queue/staletasks.h"

#include "base/translation.h"
#include "config/taskstore.h"
#include "jobs/runledger.h"
#include "queue/missedruns.h"
#include "queue/taskschedule.h"

#include <algorithm>

namespace {

// The task's period in seconds: its interval, or the gap between the next two times of its rule.
std::optional<qint64> periodOf(const TTaskConfig &task, const QDateTime &now)
{
    if (task.Schedule.trimmed().isEmpty()) {
        return task.Minutes >= 1 ? std::optional<qint64>(qint64(task.Minutes) * 60) : std::nullopt;
    }
    const QList<QDateTime> times = upcomingRuns(task.Schedule, task.Minutes, now, 2);
    if (times.size() < 2) {
        return std::nullopt;
    }
    // The gap depends on the moment of the look: a 09:00 Monday-to-Friday rule gives three days on
    // Thursday afternoon (Friday to Monday) but one day on Friday afternoon (Monday to Tuesday).
    // The floor of 60 keeps the period above zero.
    return std::max<qint64>(60, times.at(0).secsTo(times.at(1)));
}

} // namespace

StaleLook lookForStaleTasks(const QList<TTaskConfig> &tasks, const QDateTime &now, RunLedger &ledger,
                            SchedulerMemory &memory)
{
    StaleLook look;
    const qint64 minute = now.toSecsSinceEpoch() / 60;
    if (memory.lastStaleLookMinute == minute) {
        return look;
    }
    memory.lastStaleLookMinute = minute;
    // The loop below dereferences memory.firstLookWall, so it must be set before then.
    noteSchedulerLook(memory, now);
    const bool anyWatching = std::any_of(tasks.cbegin(), tasks.cend(), [](const TTaskConfig &t) { return t.StaleAfter > 0; });
    // With no task watching, marks left from earlier still need the loop, which clears them.
    if (!anyWatching && memory.stale.isEmpty()) {
        return look;
    }
    ledger.refresh(now.date());
    const qint64 nowWall = WallSeconds(now);
    for (int i = 0; i < tasks.size(); ++i) {
        const TTaskConfig &task = tasks.at(i);
        // Stays false for a task that is not watching, is switched off or has no period, so such a
        // task loses its mark.
        bool stale = false;
        if (task.StaleAfter > 0 && scheduledByItself(task)) {
            if (const std::optional<qint64> period = periodOf(task, now)) {
                const std::optional<QDateTime> good = ledger.lastGoodAnswer(task.Name);
                // A task with no good answer on record is counted from the first look, not called
                // stale at once.
                const qint64 since = good ? WallSeconds(good->toLocalTime()) : *memory.firstLookWall;
                // Half a period (at most an hour) for a run still under way at its time.
                const qint64 grace = std::min<qint64>(*period / 2, 3600);
                // For a 30-minute task with StaleAfter 3 the limit is 3 * 1800 + 900 = 6300
                // seconds, so it goes stale once more than 105 minutes have passed.
                stale = nowWall - since > qint64(task.StaleAfter) * *period + grace;
            }
        }
        const bool was = memory.stale.contains(task.Name);
        if (stale == was) {
            continue;
        }
        look.changed.append(i);
        if (!stale) {
            memory.stale.remove(task.Name);
            continue;
        }
        memory.stale.insert(task.Name, task.StaleAfter);
        look.newlyStale.append({i, task.Name, task.Model,
                                QString::fromUtf8(TrNoop("Task \"%1\" has given no answer for %2 runs"))
                                    .arg(task.Name)
                                    .arg(task.StaleAfter)});
    }
    return look;
}

QString staleMark(const TTaskConfig &task, const SchedulerMemory &memory)
{
    const auto found = memory.stale.constFind(task.Name);
    if (found == memory.stale.constEnd()) {
        return {};
    }
    // The number is the StaleAfter stored when the task went stale.
    return Tr("Stale: no answer for %1 runs").arg(*found);
}

// The JSON side of the web view: the tasks, today's cost, the answer history, and running a task or
// switching its schedule on and off.
#include "base/error.h"
#include "cli/webview.h"
#include "queue/runcore.h"
#include "queue/taskschedule.h"
#include "queue/scheduler.h"

#include <QHttpServerRequest>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

namespace cli {

namespace {

constexpr int DefaultHistoryRows = 50;
// A larger limit is refused with status 400, not cut down to this value.
constexpr int MaxHistoryRows = 500;

WebReply json(const QJsonValue &value, int status = 200)
{
    // Pass only arrays and objects: any other value goes through toObject(), which turns it into
    // an empty object without an error.
    const QJsonDocument document =
        value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
    return WebReply{status, "application/json", document.toJson(QJsonDocument::Compact)};
}

QJsonValue orNull(const QString &text)
{
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

} // namespace

WebReply WebView::tasksJson()
{
    // One moment is taken for the whole list, so the next runs of all tasks are worked out from
    // the same time.
    const QDateTime now = QDateTime::currentDateTime();
    SchedulerMemory &memory = m_core.schedulerMemory();
    QJsonArray list;
    for (const TTaskConfig &task : m_core.tasks().TaskList()) {
        // "enabled" is the answer of scheduledByItself, not the bare Enabled field that setEnabled
        // writes.
        QJsonObject object{{QStringLiteral("name"), task.Name},
                           {QStringLiteral("model"), task.Model},
                           {QStringLiteral("schedule"), scheduleText(task, memory)},
                           {QStringLiteral("nextRun"), nextRunText(task, now, memory)},
                           {QStringLiteral("lastRun"), orNull(task.LastRun)},
                           {QStringLiteral("lastResult"), orNull(task.LastResult)},
                           {QStringLiteral("enabled"), scheduledByItself(task)},
                           {QStringLiteral("paused"), task.Paused},
                           {QStringLiteral("output"), task.Destination}};
        // "nextRunAt" is left out, not set to null, when there is no next run to compute; a reader
        // has to allow for the missing key.
        if (const std::optional<qint64> next = nextRunWall(task, now, memory)) {
            object.insert(QStringLiteral("nextRunAt"), fromWallSeconds(*next, now).toString(Qt::ISODate));
        }
        list.append(object);
    }
    return json(list);
}

WebReply WebView::todayJson()
{
    const QDateTime now = QDateTime::currentDateTime();
    QJsonObject object{{QStringLiteral("date"), now.date().toString(Qt::ISODate)},
                       {QStringLiteral("cost"), m_core.budget().costToday(now)}};
    const BudgetLimits &limits = m_core.budget().limits();
    // A limit of 0 or less counts as no limit and is sent as null, so a reader need not treat 0
    // specially.
    object.insert(QStringLiteral("budgetPerDay"),
                  limits.perDay > 0 ? QJsonValue(limits.perDay) : QJsonValue(QJsonValue::Null));
    object.insert(QStringLiteral("budgetPerMonth"),
                  limits.perMonth > 0 ? QJsonValue(limits.perMonth) : QJsonValue(QJsonValue::Null));
    return json(object);
}

WebReply WebView::historyJson(const QHttpServerRequest &request)
{
    const QUrlQuery query(request.url());
    // A parameter that is missing and one that is empty both come back as an empty text, so
    // "limit=" acts like no limit parameter.
    const auto item = [&](const char *name) {
        return query.queryItemValue(QLatin1StringView(name), QUrl::FullyDecoded);
    };
    HistoryFilter filter;
    filter.task = item("task");
    filter.model = item("model");
    filter.status = item("status");
    filter.search = item("search");
    filter.limit = DefaultHistoryRows;
    if (const QString limit = item("limit"); !limit.isEmpty()) {
        bool ok = false;
        // A failed conversion writes 0 into the filter, but the test below then returns before the
        // filter is used. "ten", "0" and "501" all give 400.
        filter.limit = limit.toInt(&ok);
        if (!ok || filter.limit < 1 || filter.limit > MaxHistoryRows) {
            return webError(400, QStringLiteral("limit is a number from 1 to %1").arg(MaxHistoryRows));
        }
    }
    if (const QString hours = item("hours"); !hours.isEmpty()) {
        bool ok = false;
        const int count = hours.toInt(&ok);
        // The upper bound is 87840 hours, ten years of 366 days.
        if (!ok || count < 1 || count > 24 * 366 * 10) {
            return webError(400, QStringLiteral("hours is a number of hours, 1 or more"));
        }
        // "hours=24" goes back 86400 seconds from now. The count is widened to 64 bits before it
        // is multiplied.
        filter.since = QDateTime::currentDateTime().addSecs(-qint64(count) * 3600);
    }
    if (const QString before = item("before"); !before.isEmpty()) {
        bool ok = false;
        // Run IDs start at 1 for this check, so 0, negative numbers and texts that do not fit 64
        // bits are refused.
        filter.beforeId = before.toLongLong(&ok);
        if (!ok || filter.beforeId < 1) {
            return webError(400, QStringLiteral("before is the ID of a run"));
        }
    }
    QJsonArray list;
    // If the history throws, even halfway through the rows, the list is dropped and the reply is a
    // 503 without partial data.
    try {
        for (const HistoryEntry &entry : m_core.history().find(filter, HistoryTexts::Full)) {
            list.append(historyEntryJson(entry));
        }
    } catch (const AppError &error) {
        return webError(503, error.message());
    }
    return json(list);
}

WebReply WebView::filtersJson()
{
    try {
        return json(QJsonObject{{QStringLiteral("tasks"), QJsonArray::fromStringList(m_core.history().tasks())},
                                {QStringLiteral("models"), QJsonArray::fromStringList(m_core.history().models())}});
    } catch (const AppError &error) {
        return webError(503, error.message());
    }
}

WebReply WebView::historyEntryReply(const QString &id)
{
    // The status tells the cases apart: 400 for an ID that is no positive number, 404 for one that
    // is not in the history, and 503 when the history cannot be read.
    bool ok = false;
    const qint64 number = id.toLongLong(&ok);
    if (!ok || number < 1) {
        return webError(400, QStringLiteral("\"%1\" is not the ID of a run").arg(id));
    }
    try {
        const std::optional<HistoryEntry> entry = m_core.history().entry(number);
        if (!entry) {
            return webError(404, QStringLiteral("no run %1 in the history").arg(number));
        }
        QJsonObject object = historyEntryJson(*entry);
        const std::optional<HistoryEntry> previous = m_core.history().previousAnswer(*entry);
        // The key is there in each successful reply, with null when no previous answer is found.
        object.insert(QStringLiteral("previousId"), previous ? QJsonValue(previous->id) : QJsonValue(QJsonValue::Null));
        return json(object);
    } catch (const AppError &error) {
        return webError(503, error.message());
    }
}

WebReply WebView::runTask(const QString &name)
{
    const int index = taskIndex(name);
    if (index < 0) {
        return webError(404, QStringLiteral("no task \"%1\"").arg(name));
    }
    // As "Run Task" does: stamped with now (which resumes a paused task), then queued as saved.
    const TTaskConfig task = m_core.tasks().TaskList().at(index);
    try {
        // The copy above was taken before this stamp, so the queued task is the one from before
        // it. If stamping fails, the reply is 500 and nothing is queued.
        m_core.stampTaskRunByHand(index, QDateTime::currentDateTime());
    } catch (const AppError &error) {
        return webError(500, error.message());
    }
    RunQueue &queue = m_core.queue();
    const int row = queue.AddTaskEntry(task);
    // The row is only a position in the queue, so the caller is given the entry's ID instead.
    const QString id = queue.rows().entry(row).ID;
    // The callback is optional and gets the row once the entry is in the queue.
    if (queued) {
        queued(row);
    }
    // 202 means accepted: the reply goes out while the run is still waiting and says nothing of
    // its result.
    return json(QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("task"), task.Name},
                            {QStringLiteral("status"), QStringLiteral("Waiting")}},
                202);
}

WebReply WebView::setEnabled(const QString &name, const QByteArray &body)
{
    const int index = taskIndex(name);
    if (index < 0) {
        return webError(404, QStringLiteral("no task \"%1\"").arg(name));
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    // Reading the value before the checks does no harm: a body that failed to parse gives an empty
    // object and so an undefined value, which isBool() refuses. The number 1 and the text "true"
    // are refused as well.
    const QJsonValue enabled = document.object().value(QStringLiteral("enabled"));
    if (parseError.error != QJsonParseError::NoError || !document.isObject() || !enabled.isBool()) {
        return webError(400, QStringLiteral("the body is {\"enabled\": true} or {\"enabled\": false}"));
    }
    try {
        // The change is made in the store's own entry and then saved; an AppError from either step
        // becomes a 500.
        m_core.tasks().ModifyTask(index, [on = enabled.toBool()](TTaskConfig &task) { task.Enabled = on; });
        m_core.tasks().SaveTasks();
    } catch (const AppError &error) {
        return webError(500, error.message());
    }
    return json(QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("enabled"), enabled.toBool()}});
}

} // namespace cli

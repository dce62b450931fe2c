/*
 * Converts a task's policy fields from and to the JSON members that taskstore.cpp reads and writes
 * for each task, and answers small questions about their values.
 */
#include "config/taskpolicy.h"

#include "config/datafile.h"
#include "config/taskstore.h"

bool readTaskPolicy(const json::Value &element, TTaskConfig &task)
{
    if (const json::Value *fallback = element.member(u"fallback")) {
        if (!fallback->isArray()) {
            return false;
        }
        for (const json::Value &name : fallback->elements()) {
            if (!name.isString()) {
                return false;
            }
            // Names are appended, so the task must arrive with an empty list; on a later bad
            // element the earlier names stay in it, and readTask drops that task.
            task.Fallback.append(name.text());
        }
    }
    // Any text is accepted, so an unknown value survives load and save.
    if (element.member(u"missed") && !datafile::readText(element, u"missed", task.Missed)) {
        return false;
    }
    if (element.member(u"staleAfter") &&
        (!datafile::readInteger(element, u"staleAfter", task.StaleAfter) || task.StaleAfter < 0)) {
        return false;
    }
    return true;
}

void writeTaskPolicy(json::Value &object, const TTaskConfig &task)
{
    if (!task.Fallback.isEmpty()) {
        json::Value names = json::Value::array();
        for (const QString &name : task.Fallback) {
            names.append(json::Value::string(name));
        }
        object.insert(QStringLiteral("fallback"), std::move(names));
    }
    if (!task.Missed.isEmpty()) {
        object.insert(QStringLiteral("missed"), json::Value::string(task.Missed));
    }
    // 0 passes the read check but is not written back.
    if (task.StaleAfter > 0) {
        object.insert(QStringLiteral("staleAfter"), json::Value::number(QString::number(task.StaleAfter)));
    }
}

bool skipsMissedRuns(const TTaskConfig &task)
{
    // Exact, case-sensitive match: "Skip" does not count.
    return task.Missed == MissedRuns::Skip;
}

QStringList modelNameList(const QString &text)
{
    QStringList names;
    for (const QString &part : text.split(QLatin1Char(','))) {
        // "B, ,C," gives B and C; order and duplicates stay.
        if (const QString name = part.trimmed(); !name.isEmpty()) {
            names.append(name);
        }
    }
    return names;
}

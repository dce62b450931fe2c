// A task's optional keys for unattended runs in tasks.json: "fallback" (the models that answer when
// the task's own model fails for a reason of its service), "missed" (what a start does about times
// that passed while nothing ran the schedule) and "staleAfter" (after how many periods without a good
// answer the task is reported). Absent keys mean what a file without them always meant.
#pragma once

#include "config/json.h"

#include <QString>
#include <QStringList>

struct TTaskConfig;

namespace MissedRuns {
inline const QString Once = QStringLiteral("once"); // the default: one run at the next start, noted as late
inline const QString Skip = QStringLiteral("skip"); // wait for the next time; nothing is recorded
} // namespace MissedRuns

// Reads the keys into the task; false when one is there with a value of the wrong kind ("fallback" not
// a list of names, "missed" not a text, "staleAfter" not a whole number from 0), which makes the task
// unusable as any other member of the wrong kind does.
bool readTaskPolicy(const json::Value &element, TTaskConfig &task);
// Writes the keys that differ from their absence.
void writeTaskPolicy(json::Value &object, const TTaskConfig &task);

// Whether the task waits for its next time instead of making up a missed one; a value this version
// does not know reads as the default.
bool skipsMissedRuns(const TTaskConfig &task);

// "B, C" as a list of names, blanks around each trimmed and empty names dropped.
QStringList modelNameList(const QString &text);

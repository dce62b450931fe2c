// What the program remembers of each task's runs beside tasks.json: the hash of the source text of its
// last successful run (for "only when the source changed") and the file of its last answer (for
// {{last_answer}}). Kept in taskstate.json in the data folder, by task name; the window, `serve` and
// `run` may change it at the same time, so every change re-reads the file under the folder's lock.
#pragma once

#include <QByteArray>
#include <QString>

struct TaskState
{
    QString sourceHash;     // SHA-256 of the source text, in hex; empty when none is known
    QString lastAnswerFile; // the path of the last answer written; empty when none
};

QString taskStateFile(const QString &dataFolder);

// The state of one task; empty when there is none or the file cannot be read.
TaskState readTaskState(const QString &dataFolder, const QString &task);

// Sets the non-empty members of `change` for the task. Throws AppError when the file cannot be written.
void updateTaskState(const QString &dataFolder, const QString &task, const TaskState &change);

// The hash kept for a source text.
QString sourceHash(const QString &text);

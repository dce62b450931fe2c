// The record of every run: one JSON object per line in runs.jsonl in the data folder, appended by the
// window, the scheduler service and the command line alike. It never holds a key or a prompt.
#pragma once

#include <optional>
#include <QDateTime>
#include <QString>

struct RunRecord
{
    QDateTime start; // local time; written in ISO 8601 with its offset
    QString origin;  // "window", "task" or "cli"
    QString task;    // the task's name; empty for none
    QString model;   // the model's Name
    QString status;  // "Finished" or "Failed"
    qint64 elapsedMs = 0;
    std::optional<qint64> inputTokens;
    std::optional<qint64> outputTokens;
    QString output; // the path written, or that would have been written
    QString error;  // the message of a failed run; empty otherwise
};

namespace RunOrigin {
inline const QString Window = QStringLiteral("window");
inline const QString Task = QStringLiteral("task");
inline const QString Cli = QStringLiteral("cli");
} // namespace RunOrigin

// A token count as the answer record holds it (decimal text, empty when the answer had none).
std::optional<qint64> tokenCount(const QString &text);

QByteArray runRecordLine(const RunRecord &record); // the JSON object and a line feed

// Appends the record to dataFolder + "runs.jsonl"; false with a message in *error when it cannot.
bool appendRunRecord(const QString &dataFolder, const RunRecord &record, QString *error);

// The record of every run: one JSON object per line in runs.jsonl in the data folder, appended by the
// window, the scheduler service and the command line alike. It never holds a key or a prompt.
#pragma once

#include "ai/response.h"

#include <optional>
#include <QDateTime>
#include <QString>

struct RunRecord
{
    QDateTime start; // local time; written in ISO 8601 with its offset
    QString origin;  // "window", "task" or "cli"
    QString task;    // the task's name; empty for none
    QString model;   // the model's Name
    // Finished, Failed, Skipped, Retrying for an attempt that is tried again, or one of the ends
    // Abandoned, NotRun and Interrupted.
    RunStatus status = RunStatus::Finished;
    qint64 elapsedMs = 0;
    std::optional<qint64> inputTokens;
    std::optional<qint64> outputTokens;
    // What the tokens cost at the model's prices, rounded to 6 decimals; the key is left out without one.
    std::optional<double> cost = std::nullopt;
    QString output; // the path written, or that would have been written; empty for standard output
    QString error;  // the message of a failed run; empty otherwise
    // What the run did differently from what was asked ("late by 12 min" for a scheduled run queued
    // late); the key is left out when empty.
    QString note;
    int attempt = 1; // which attempt of the run this line records
};

namespace RunOrigin {
inline const QString Window = QStringLiteral("window");
inline const QString Task = QStringLiteral("task");
inline const QString Cli = QStringLiteral("cli");
} // namespace RunOrigin

// An output path as queued without its mark ("!" overwrite, "+" append).
QString plainOutputPath(const QString &queued);

// A moment in ISO 8601 to the second with its offset from UTC ("+00:00" rather than "Z").
QString isoWithOffset(const QDateTime &when);

// The service's error answer as one line for the record: at most 300 characters, line breaks and tabs
// as blanks, and the key (when one is given) never in it.
QString serviceErrorLine(const QString &body, const QString &key);
// The same line without its opening words.
QString maskedErrorBody(const QString &body, const QString &key);
// Why a "Failed" answer failed, as one such line: its own reason (a refusal, a failure the service
// reported with status 200), or else the service's error answer.
QString serviceFailureLine(const TOpenAIResponse &response, const QString &key);

// The text with every occurrence of the key as "***". Keys shorter than 8 characters (a local
// server's placeholder such as "ollama") are no secret and leave the text as it is.
QString maskedKey(const QString &text, const QString &key);

// The token counts of an answer as the queue row's tooltip and the command line show them, or ""
// when the answer had none.
QString tokenSummary(const TOpenAIResponse &response);

// A token count as the answer record holds it (decimal text, empty when the answer had none).
std::optional<qint64> tokenCount(const QString &text);

QByteArray runRecordLine(const RunRecord &record); // the JSON object and a line feed

// Appends the record to dataFolder + "runs.jsonl"; false with a message in *error when it cannot.
bool appendRunRecord(const QString &dataFolder, const RunRecord &record, QString *error);

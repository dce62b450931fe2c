// Output paths as typed in the window, a task or `run --output`: the leading mark of how the file is
// written ("!" replace it, "+" append to it, none: a new numbered file beside an existing one), the
// placeholders {date} {time} {datetime} {weekday} {task} {model}, and "~/" for the home folder.
#pragma once

#include <QDateTime>
#include <QString>

enum class OutputMode
{
    NewFile,   // the first free numbered name when the file exists
    Overwrite, // "!": the file is replaced
    Append,    // "+": the answer is added to the end
};

struct OutputPath
{
    OutputMode mode = OutputMode::NewFile;
    QString path; // without the leading mark
};

// Splits off the leading "!" or "+". A file whose name really begins with one of them is written as
// "./+name" (or with its folder in front).
OutputPath splitOutputMode(const QString &queued);
// The mark in front of a path again.
QString withOutputMode(OutputMode mode, const QString &path);

// What the placeholders stand for in one run.
struct PathValues
{
    QDateTime when; // the moment the file is written, local time
    QString task;   // the task's name; empty for a run that is not a task's
    QString model;  // the model's name
};

// {date} 2026-03-07, {time} 18-05, {datetime} 2026-03-07_18-05, {weekday} Saturday (English),
// {task} and {model} with "/" and "\" written as "-" so that a name cannot move the file into
// another folder. Other braces stay as typed.
QString expandPlaceholders(const QString &path, const PathValues &values);

// "Monday" ... "Sunday" whatever the interface's language: the names a path or a prompt is given.
QString englishWeekday(const QDate &date);

// "~/" at the start is the home folder; "~" alone too. Nothing else changes.
QString expandHome(const QString &path);

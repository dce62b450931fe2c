// Variables in prompts, replaced when a run starts: {{date}}, {{time}}, {{datetime}}, {{weekday}},
// {{task}}, {{model}}, {{last_answer}} (the task's previous answer), and for a prompt that read a
// source {{source}}, {{source_diff}} (a unified diff against the source of the task's last successful
// run) and {{previous_source}}. Unknown names stay as typed.
#pragma once

#include <functional>
#include <optional>
#include <QPair>
#include <QDateTime>
#include <QString>

struct PromptValues
{
    QDateTime when; // the run's start, local time
    QString task;   // empty for a run that is not a task's
    QString model;  // the model's name
    // Read only when the prompt asks for it; empty when there is none.
    std::function<QString()> lastAnswer;
    std::function<QString()> source = {};
    std::function<QString()> sourceDiff = {};
    std::function<QString()> previousSource = {};
};

// A prompt whose first line is a source marker ("[URL=https://example.com]") and that goes on after
// it: the marker line and the rest; nullopt for any other prompt.
std::optional<QPair<QString, QString>> splitSourceLine(const QString &prompt);

// {{date}} 2026-03-07, {{time}} 18:05, {{datetime}} 2026-03-07 18:05, {{weekday}} Saturday.
QString expandPromptVariables(const QString &prompt, const PromptValues &values);

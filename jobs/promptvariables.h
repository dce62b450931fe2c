// Variables in prompts, replaced when a run starts: {{date}}, {{time}}, {{datetime}}, {{weekday}},
// {{task}}, {{model}} and {{last_answer}} (the text of the task's previous answer file). Unknown
// names stay as typed.
#pragma once

#include <functional>
#include <QDateTime>
#include <QString>

struct PromptValues
{
    QDateTime when; // the run's start, local time
    QString task;   // empty for a run that is not a task's
    QString model;  // the model's name
    // Read only when the prompt asks for it; empty when there is none.
    std::function<QString()> lastAnswer;
};

// {{date}} 2026-03-07, {{time}} 18:05, {{datetime}} 2026-03-07 18:05, {{weekday}} Saturday.
QString expandPromptVariables(const QString &prompt, const PromptValues &values);

// A prompt as the Home tab or the task editor holds it: what "Run" queues and "Schedule" turns
// into a task.
#pragma once

#include <QString>
#include <QStringList>

struct PromptDraft
{
    int modelIndex = -1; // the model box's row; -1 when no model is chosen
    QString model;       // the model's name
    QString prompt;      // with CR LF line breaks
    QString input;       // the image or audio file, or empty
    QString output;      // as typed, with its leading "!" or "+"
    QString system = {}; // system instructions sent with the prompt; empty for none
    QString schema = {}; // the JSON Schema the answer must follow, inline or "@file"; empty for none
    QStringList moreInputs = {}; // the inputs sent after input, in order
};

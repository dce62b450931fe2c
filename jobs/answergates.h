// The gates that keep an answer with nothing new from being written or delivered: "skipIf", a regular
// expression that the answer matches, and "skipUnchangedAnswer", the same answer as the task's previous
// one. A run they stop is "Skipped (nothing new)".
#pragma once

#include "config/answerrules.h"

#include <functional>
#include <optional>
#include <QString>

// Throws AppError when skipIf is not a valid regular expression, before anything is sent.
void checkAnswerGates(const AnswerRules &rules);

// Why the answer is let through by no gate ("skipIf matched", "the same answer as the last run"), or
// an empty text when it goes on. previousAnswer is asked only for skipUnchangedAnswer.
QString nothingNewReason(const AnswerRules &rules, const QString &answer,
                         const std::function<std::optional<QString>()> &previousAnswer);

// Two answers are the same when they differ only in blanks at the ends of lines and of the text, and
// in CR LF against LF.
bool sameAnswer(const QString &a, const QString &b);

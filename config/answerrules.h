// What becomes of a task's answer once it is there: the targets it is delivered to, and the gates that
// keep an answer with nothing new from being written or delivered at all. Optional keys of tasks.json.
#pragma once

#include <QString>
#include <QStringList>

struct AnswerRules
{
    // Addresses: "https://..." (a JSON POST), "ntfy+https://..." (plain text with a Title header),
    // "mailto:a@example.org,b@example.org" (mail through settings.ini's SMTP server).
    QStringList deliver{};
    // A regular expression: an answer it matches anywhere is neither written nor delivered.
    QString skipIf{};
    // An answer equal to the task's previous one (trailing blanks aside) is neither written nor delivered.
    bool skipUnchangedAnswer = false;

    bool operator==(const AnswerRules &) const = default;
};

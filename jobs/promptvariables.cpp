/*
 * Prepares a prompt's text for a run in two separate steps: splitSourceLine parts a leading source
 * marker from the instructions below it, and expandPromptVariables fills in the names between
 * double braces. Texts such as the last answer come through callbacks, called only where their
 * name is met.
 */
#include "jobs/promptvariables.h"

#include "jobs/outputpath.h"
#include "jobs/promptsource.h"

#include <optional>
#include <QLocale>

// The split is at the first LF, and one CR before it is dropped: "[FILE=/a.txt]\r\nSum up" gives
// "[FILE=/a.txt]" and "Sum up". Nothing but white space after the marker gives nullopt.
std::optional<QPair<QString, QString>> splitSourceLine(const QString &prompt)
{
    const qsizetype end = prompt.indexOf(QLatin1Char('\n'));
    if (end < 0) {
        return std::nullopt;
    }
    QString first = prompt.left(end);
    if (first.endsWith(QLatin1Char('\r'))) {
        first.chop(1);
    }
    const QString rest = prompt.mid(end + 1);
    if (rest.trimmed().isEmpty() || parsePromptMarker(first).kind == PromptMarker::Kind::None) {
        return std::nullopt;
    }
    return QPair<QString, QString>(first, rest);
}

QString expandPromptVariables(const QString &prompt, const PromptValues &values)
{
    if (!prompt.contains(QLatin1StringView("{{"))) {
        return prompt;
    }
    // The C locale keeps the digits the same whatever the user's language settings are.
    const QLocale c = QLocale::c();
    const QString date = c.toString(values.when.date(), QStringLiteral("yyyy-MM-dd"));
    const QString time = c.toString(values.when.time(), QStringLiteral("HH:mm"));
    QString result;
    result.reserve(prompt.size());
    for (qsizetype i = 0; i < prompt.size();) {
        if (prompt.at(i) == QLatin1Char('{') && QStringView(prompt).mid(i).startsWith(QLatin1StringView("{{"))) {
            const qsizetype close = prompt.indexOf(QLatin1StringView("}}"), i + 2);
            if (close > 0) {
                const QStringView name = QStringView(prompt).mid(i + 2, close - i - 2);
                std::optional<QString> value;
                if (name == QLatin1StringView("date")) {
                    value = date;
                } else if (name == QLatin1StringView("time")) {
                    value = time;
                } else if (name == QLatin1StringView("datetime")) {
                    value = date + QLatin1Char(' ') + time;
                } else if (name == QLatin1StringView("weekday")) {
                    value = englishWeekday(values.when.date());
                } else if (name == QLatin1StringView("task")) {
                    value = values.task;
                } else if (name == QLatin1StringView("model")) {
                    value = values.model;
                } else if (name == QLatin1StringView("last_answer")) {
                    // A callback that is not set gives an empty text, not nullopt, so the variable
                    // vanishes instead of staying as typed. A name used twice calls its callback
                    // twice.
                    value = values.lastAnswer ? values.lastAnswer() : QString();
                } else if (name == QLatin1StringView("source")) {
                    value = values.source ? values.source() : QString();
                } else if (name == QLatin1StringView("source_diff")) {
                    value = values.sourceDiff ? values.sourceDiff() : QString();
                } else if (name == QLatin1StringView("previous_source")) {
                    value = values.previousSource ? values.previousSource() : QString();
                }
                if (value) {
                    // Replaced text is never read again, so an answer holding "{{date}}" stays as it is.
                    result += *value;
                    i = close + 2;
                    continue;
                }
            }
        }
        // After an unknown name or an unclosed "{{" just one character is copied and the search
        // resumes at the next, so "{{{date}}" gives "{" followed by the date.
        result += prompt.at(i++);
    }
    return result;
}

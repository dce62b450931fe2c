/*
 * Decides whether an answer brings anything new. checkAnswerGates has to come first, because a
 * pattern that does not compile matches nothing in nothingNewReason and its gate would silently
 * stay open. skipIf is tried before the comparison, so previousAnswer is not called once it
 * matches.
 */
#include "jobs/answergates.h"

#include "base/error.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

QString withoutTrailingBlanks(const QString &text)
{
    QStringList lines = QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(QLatin1Char('\n'));
    for (QString &line : lines) {
        qsizetype end = line.size();
        while (end > 0 && line.at(end - 1).isSpace()) {
            --end;
        }
        line.truncate(end);
    }
    // Runs after the trimming, so lines of blanks alone are empty by now: "a \r\n \n" becomes "a".
    while (!lines.isEmpty() && lines.constLast().isEmpty()) {
        lines.removeLast();
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace

void checkAnswerGates(const AnswerRules &rules)
{
    if (rules.skipIf.isEmpty()) {
        return;
    }
    const QRegularExpression pattern(rules.skipIf);
    if (!pattern.isValid()) {
        throw AppError(QStringLiteral("skipIf \"%1\" is not a valid regular expression: %2")
                           .arg(rules.skipIf, pattern.errorString()));
    }
}

QString nothingNewReason(const AnswerRules &rules, const QString &answer,
                         const std::function<std::optional<QString>()> &previousAnswer)
{
    // An empty pattern would match every answer. The match is unanchored, so "none" also stops
    // "none today".
    if (!rules.skipIf.isEmpty() && QRegularExpression(rules.skipIf).match(answer).hasMatch()) {
        return QStringLiteral("skipIf matched");
    }
    if (rules.skipUnchangedAnswer && previousAnswer) {
        const std::optional<QString> previous = previousAnswer();
        // Without a previous answer there is nothing to compare, and the answer goes on.
        if (previous && sameAnswer(*previous, answer)) {
            return QStringLiteral("the same answer as the last run");
        }
    }
    return {};
}

bool sameAnswer(const QString &a, const QString &b)
{
    return withoutTrailingBlanks(a) == withoutTrailingBlanks(b);
}

/*
 * Turns one recorded run into what the History tab puts on screen: a row for the list, or a page
 * of HTML as a string. The functions keep no state and share the small formatters at the top, so
 * times, token counts and durations read alike in the list and among the facts. Text from a run is
 * escaped before it goes into a page built here; only a finished answer within the size limit goes
 * to the Markdown renderer instead. The comparison takes two runs, the older one first.
 */
#include "ui/historyview.h"

#include "base/error.h"
#include "base/translation.h"
#include "config/formatcount.h"
#include "config/textdiff.h"
#include "jobs/markdown.h"

#include <QTreeWidgetItem>

namespace {

// Beyond this an answer is shown as plain text: a page of many megabytes would hold the window up.
constexpr qsizetype RenderLimit = 2 * 1024 * 1024;

QString timeText(const QDateTime &start)
{
    // An invalid time formats to an empty string, and the facts page then has no "Started:" row.
    return start.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString tokensText(const HistoryEntry &entry)
{
    // Empty when neither count is known, which makes the facts page drop the row. With just one
    // known, the other shows as a dash, so that it is not taken for zero.
    if (!entry.inputTokens && !entry.outputTokens) {
        return {};
    }
    const auto count = [](const std::optional<qint64> &value) {
        return value ? FormatCount(*value) : QStringLiteral("-");
    };
    return count(entry.inputTokens) + QStringLiteral(" / ") + count(entry.outputTokens);
}

QString elapsedText(qint64 ms)
{
    // Rounded to one decimal: 12340 ms gives "12.3 s", and 40 ms gives "0.0 s".
    return QStringLiteral("%1 s").arg(double(ms) / 1000.0, 0, 'f', 1);
}

// Who started the run, as runs.jsonl names it ("window", "task", "cli"), in the interface's language.
QString originText(const QString &origin)
{
    if (origin == QLatin1StringView("window")) {
        return Tr("this window");
    }
    if (origin == QLatin1StringView("task")) {
        return Tr("its task's schedule or Run Task");
    }
    if (origin == QLatin1StringView("cli")) {
        return Tr("the command line");
    }
    // An origin without a wording of its own is shown as it was recorded.
    return origin;
}

QString plainPage(const QString &text)
{
    // Escaping keeps tags inside the text from acting as markup; pre-wrap keeps its line breaks
    // and still wraps long lines.
    return QStringLiteral("<pre style=\"white-space: pre-wrap\">") + text.toHtmlEscaped() + QStringLiteral("</pre>");
}

} // namespace

QTreeWidgetItem *historyListItem(const HistoryEntry &entry)
{
    // The item has no parent yet, so it is the caller's until it is put into a list.
    auto *item = new QTreeWidgetItem(QStringList{timeText(entry.start), entry.task, entry.model,
                                                 Translate(entry.status), tokensText(entry),
                                                 elapsedText(entry.elapsedMs)});
    if (!entry.error.isEmpty()) {
        // Column 3 is the status, counted from 0 in the list of texts above; this number has to
        // follow when the columns move.
        item->setToolTip(3, TranslateMessage(entry.error));
    }
    return item;
}

QString historyAnswerHtml(const HistoryEntry &entry)
{
    // A missing answer and an empty one differ: only the missing one gets this notice.
    if (!entry.answer) {
        return QStringLiteral("<p><i>") + Tr("No answer text was kept for this run.").toHtmlEscaped() +
               QStringLiteral("</i></p>");
    }
    // The status is compared as stored, not as translated. size() counts UTF-16 units, so an
    // answer of exactly 2,097,152 units is still rendered and one unit more is not.
    if (entry.status != QLatin1StringView("Finished") || entry.answer->size() > RenderLimit) {
        return plainPage(*entry.answer); // a service's error body is no Markdown
    }
    try {
        return markdownToHtml(*entry.answer);
    } catch (const AppError &) {
        // When the renderer throws an AppError the reader loses the formatting but still gets the
        // text.
        return plainPage(*entry.answer);
    }
}

QString historyFactsHtml(const HistoryEntry &entry)
{
    QString rows;
    const auto fact = [&rows](const char *name, const QString &value) {
        if (!value.isEmpty()) {
            // The value is escaped before its line breaks become tags; the other way round the
            // tags themselves would be escaped. Label and value go in with one arg call, so a "%1"
            // or "%2" inside a value stays as it is.
            rows += QStringLiteral("<tr><td><b>%1</b></td><td>%2</td></tr>")
                        .arg(Tr(name).toHtmlEscaped(), value.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")));
        }
    };
    fact(TrNoop("Started:"), timeText(entry.start));
    fact(TrNoop("Task:"), entry.task);
    fact(TrNoop("Model:"), entry.model);
    fact(TrNoop("Status:"), Translate(entry.status));
    fact(TrNoop("Started by:"), originText(entry.origin));
    fact(TrNoop("Tokens (input / output):"), tokensText(entry));
    fact(TrNoop("Elapsed:"), elapsedText(entry.elapsedMs));
    fact(TrNoop("Attempt:"), QString::number(entry.attempt));
    fact(TrNoop("Output file:"), entry.output);
    fact(TrNoop("Input file:"), entry.input);
    fact(TrNoop("Error:"), TranslateMessage(entry.error));
    fact(TrNoop("Note:"), entry.note);
    // The instructions are optional and must not be dereferenced when absent; when present but
    // empty, fact() drops the row.
    if (entry.system) {
        fact(TrNoop("System instructions:"), *entry.system);
    }
    return QStringLiteral("<table cellspacing=\"0\" cellpadding=\"3\">") + rows + QStringLiteral("</table>");
}

QString historyCompareHtml(const HistoryEntry &before, const HistoryEntry &after)
{
    // A run without answer text is compared as if its answer were empty.
    const QList<DiffPiece> pieces = wordDiff(before.answer.value_or(QString()), after.answer.value_or(QString()));
    // The line above the text doubles as the legend, so its two colours have to match those of the
    // pieces below.
    QString html = QStringLiteral("<p>") +
                   Tr("Compared with the answer of %1").arg(timeText(before.start)).toHtmlEscaped() +
                   QStringLiteral(": <span style=\"background-color:#c6efce; color:#006100\">") +
                   Tr("added").toHtmlEscaped() +
                   QStringLiteral("</span> <span style=\"background-color:#ffc7ce; color:#9c0006; "
                                  "text-decoration: line-through\">") +
                   Tr("removed").toHtmlEscaped() + QStringLiteral("</span></p>");
    bool changed = false;
    html += QStringLiteral("<pre style=\"white-space: pre-wrap\">");
    for (const DiffPiece &piece : pieces) {
        // Each piece is escaped by itself, before the spans are added. Nothing may be put between
        // pieces, since the surrounding pre element would show every extra space or line break.
        const QString text = piece.text.toHtmlEscaped();
        switch (piece.kind) {
        case DiffPiece::Same:
            html += text;
            break;
        case DiffPiece::Added:
            changed = true;
            html += QStringLiteral("<span style=\"background-color:#c6efce; color:#006100\">") + text +
                    QStringLiteral("</span>");
            break;
        case DiffPiece::Removed:
            changed = true;
            html += QStringLiteral("<span style=\"background-color:#ffc7ce; color:#9c0006; text-decoration: "
                                   "line-through\">") +
                    text + QStringLiteral("</span>");
            break;
        }
    }
    html += QStringLiteral("</pre>");
    if (!changed) {
        html += QStringLiteral("<p><i>") + Tr("The two answers are the same.").toHtmlEscaped() +
                QStringLiteral("</i></p>");
    }
    return html;
}

QString historyNothingToCompareHtml()
{
    return QStringLiteral("<p><i>") + Tr("There is no earlier answer of this task to compare with.").toHtmlEscaped() +
           QStringLiteral("</i></p>");
}

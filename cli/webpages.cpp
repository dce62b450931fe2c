// The pages of the web view: the page files shipped in the program's resources, and one run's page,
// made here with the answer rendered from Markdown as an output page is. Every page's policy allows
// no script but the page's own script file, so nothing an answer holds can run.
#include "base/error.h"
#include "cli/webview.h"
#include "config/textdiff.h"
#include "jobs/markdown.h"
#include "queue/runcore.h"

#include <QFile>
#include <QJsonObject>
#include <QLocale>

namespace cli {

namespace {

// Scripts and requests are limited to this server's own address, and inline scripts are not
// allowed, so a page's behaviour has to live in a served script file. Inline styles are allowed,
// and images, media and fonts may come from elsewhere. What is not named falls back to 'none'.
const QByteArray PagePolicy = "default-src 'none'; script-src 'self'; connect-src 'self'; style-src 'self' "
                              "'unsafe-inline'; img-src * data:; media-src * data:; font-src * data:; "
                              "object-src 'none'; frame-src 'none'; form-action 'none'; base-uri 'none'; "
                              "frame-ancestors 'none'";

WebReply page(const QByteArray &html)
{
    // Each reply built here carries the policy. staticFile goes through it as well, so the style
    // sheet, script and icon have the header too.
    return WebReply{200, "text/html; charset=utf-8", html, {{"Content-Security-Policy", PagePolicy}}};
}

QString escaped(const QString &text)
{
    // Replaces the angle brackets, the ampersand and the double quote but not the single quote, so
    // in an attribute the result belongs between double quotes.
    return text.toHtmlEscaped();
}

QString fact(const QString &name, const QString &value)
{
    // An empty value gives no row, which lets runPage list its facts without testing each one.
    // Both texts are filled in with one call, so a "%2" inside the name is not replaced by the
    // value.
    return value.isEmpty() ? QString()
                           : QStringLiteral("<tr><th>%1</th><td>%2</td></tr>").arg(escaped(name), escaped(value));
}

QString answerHtml(const QString &answer)
{
    try {
        return markdownToHtml(answer);
    } catch (const AppError &) {
        // If the Markdown cannot be rendered, the answer is still shown as plain, escaped text.
        return QStringLiteral("<pre>") + escaped(answer) + QStringLiteral("</pre>");
    }
}

QString compareHtml(const HistoryEntry &before, const HistoryEntry &after)
{
    QString html = QStringLiteral("<p class=\"muted\">Compared with <a href=\"/runs/%1\">run %1</a> of %2</p>"
                                  "<div class=\"diff\">")
                       .arg(before.id)
                       .arg(escaped(before.start.toString(Qt::ISODate)));
    // Compares the Markdown sources, not the rendered pages. An answer that was not kept counts as
    // empty, so against a missing earlier answer the whole new text is an addition.
    for (const DiffPiece &piece : wordDiff(before.answer.value_or(QString()), after.answer.value_or(QString()))) {
        // Escaped piece by piece before the ins and del elements go around it, so markup inside an
        // answer shows as text.
        const QString text = escaped(piece.text);
        switch (piece.kind) {
        case DiffPiece::Same:
            html += text;
            break;
        case DiffPiece::Added:
            html += QStringLiteral("<ins>") + text + QStringLiteral("</ins>");
            break;
        case DiffPiece::Removed:
            html += QStringLiteral("<del>") + text + QStringLiteral("</del>");
            break;
        }
    }
    return html + QStringLiteral("</div>");
}

} // namespace

WebReply WebView::staticFile(const QString &name)
{
    // This table is both the list of names that are served and their content types. A new page
    // file needs an entry here as well as a place in the resources, or it gets a 404.
    static const QHash<QString, QByteArray> types{{QStringLiteral("index.html"), "text/html; charset=utf-8"},
                                                  {QStringLiteral("history.html"), "text/html; charset=utf-8"},
                                                  {QStringLiteral("web.css"), "text/css; charset=utf-8"},
                                                  {QStringLiteral("web.js"), "text/javascript; charset=utf-8"},
                                                  {QStringLiteral("icon.svg"), "image/svg+xml"}};
    const auto type = types.constFind(name);
    QFile file(QStringLiteral(":/web/") + name);
    // The name is tested first, so a file outside the table is not even opened.
    if (type == types.cend() || !file.open(QIODevice::ReadOnly)) {
        return webError(404, QStringLiteral("no such address"));
    }
    WebReply reply = page(file.readAll());
    // page() has set the HTML type, which is replaced here. The iterator can be read because the
    // end was ruled out above.
    reply.type = *type;
    return reply;
}

WebReply WebView::runPage(const QString &id)
{
    bool ok = false;
    const qint64 number = id.toLongLong(&ok);
    if (!ok || number < 1) {
        return webError(400, QStringLiteral("\"%1\" is not the ID of a run").arg(id));
    }
    // Declared outside the try block because the page below uses both. The previous answer is
    // looked up only when the run itself exists.
    std::optional<HistoryEntry> entry;
    std::optional<HistoryEntry> previous;
    try {
        entry = m_core.history().entry(number);
        if (entry) {
            previous = m_core.history().previousAnswer(*entry);
        }
    } catch (const AppError &error) {
        return webError(503, error.message());
    }
    if (!entry) {
        return webError(404, QStringLiteral("no run %1 in the history").arg(number));
    }
    // A run without a task name is titled by its number, such as "Run 12".
    const QString title = entry->task.isEmpty() ? QStringLiteral("Run %1").arg(entry->id) : entry->task;
    // An unknown count becomes an empty text, for which fact() leaves the row out, while a count
    // of 0 becomes "0" and is shown.
    const auto tokens = [](const std::optional<qint64> &count) {
        return count ? QString::number(*count) : QString();
    };
    // Only this first part has the title filled in. Later parts are formatted on their own and
    // appended, so percent signs in an answer or prompt are not taken for markers; keep it that
    // way when adding sections.
    QString html = QStringLiteral("<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\">"
                                  "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                                  "<title>%1 – Promptwright</title><link rel=\"stylesheet\" href=\"/static/web.css\">"
                                  "<link rel=\"icon\" href=\"/static/icon.svg\"></head><body>"
                                  "<header><a class=\"brand\" href=\"/\">Promptwright</a><nav><a href=\"/\">Tasks</a>"
                                  "<a href=\"/history\">History</a></nav></header><main>")
                       .arg(escaped(title));
    // The style class is made from the first word of the status in lower case: "Waiting" gives
    // "status-waiting". The full status is the visible text.
    html += QStringLiteral("<h1>%1</h1><p class=\"status status-%2\" id=\"runStatus\">%3</p>")
                .arg(escaped(title), escaped(entry->status.section(QLatin1Char(' '), 0, 0).toLower()),
                     escaped(entry->status));
    html += QStringLiteral("<section><h2>Answer</h2><article class=\"answer\" id=\"answer\">");
    // The rendered answer goes in as markup, unlike the other stored texts, which are escaped.
    // Only an answer that was not kept gets the note; an empty one is still rendered.
    html += entry->answer ? answerHtml(*entry->answer) : QStringLiteral("<p class=\"muted\">No answer was kept.</p>");
    html += QStringLiteral("</article></section>");
    html += QStringLiteral("<section><details id=\"compare\"><summary>Compare with previous</summary>");
    // Both are needed: a run without an answer of its own gets the note even if an earlier one
    // exists.
    html += previous && entry->answer ? compareHtml(*previous, *entry)
                                      : QStringLiteral("<p class=\"muted\">No earlier answer of this task to compare "
                                                       "with.</p>");
    html += QStringLiteral("</details></section>");
    html += QStringLiteral("<section><h2>Facts</h2><table class=\"facts\">");
    html += fact(QStringLiteral("Run"), QString::number(entry->id));
    html += fact(QStringLiteral("Started"), entry->start.toString(Qt::ISODate));
    html += fact(QStringLiteral("Task"), entry->task);
    html += fact(QStringLiteral("Model"), entry->model);
    html += fact(QStringLiteral("Status"), entry->status);
    // The C locale writes a decimal point whatever the system's language: 1530 ms is shown as "1.5
    // s".
    html += fact(QStringLiteral("Elapsed"), QLocale::c().toString(double(entry->elapsedMs) / 1000.0, 'f', 1) +
                                                QStringLiteral(" s"));
    html += fact(QStringLiteral("Attempt"), QString::number(entry->attempt));
    html += fact(QStringLiteral("Input tokens"), tokens(entry->inputTokens));
    html += fact(QStringLiteral("Output tokens"), tokens(entry->outputTokens));
    html += fact(QStringLiteral("Input"), entry->input);
    html += fact(QStringLiteral("Output file"), entry->output);
    html += fact(QStringLiteral("Error"), entry->error);
    html += fact(QStringLiteral("Note"), entry->note);
    html += QStringLiteral("</table></section>");
    // Missing and empty instructions both drop the whole section, whereas the prompt's section
    // stays and says when no prompt was kept.
    if (entry->system && !entry->system->isEmpty()) {
        html += QStringLiteral("<section><h2>System instructions</h2><pre class=\"prompt\">%1</pre></section>")
                    .arg(escaped(*entry->system));
    }
    html += QStringLiteral("<section><h2>Prompt</h2>");
    html += entry->prompt ? QStringLiteral("<pre class=\"prompt\" id=\"prompt\">%1</pre>").arg(escaped(*entry->prompt))
                          : QStringLiteral("<p class=\"muted\">No prompt was kept.</p>");
    html += QStringLiteral("</section></main></body></html>");
    return page(html.toUtf8());
}

} // namespace cli

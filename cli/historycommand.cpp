// "promptwright history": the runs of the answer history, newest first, with the filters of the
// History tab; "history show" prints a run's answer or prompt, "history diff" compares two answers and
// "history export" writes the runs out as JSON lines or Markdown for archives.
#include "base/error.h"
#include "cli/commandline.h"
#include "config/historystore.h"
#include "config/modelprice.h"
#include "config/textdiff.h"

#include <cmath>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace cli {

namespace {

// Opens the answer history of the chosen data folder and writes one view of it to standard output.
// historyCommand creates the store, opens it before anything is asked of it, and passes it by
// reference to the handler of the action. A handler turns the arguments into an ID or a filter,
// queries the store, shapes the entries into text and hands that to print. Bad arguments and a
// store that does not open throw UsageError, a failed write throws AppError, and a run without the
// wanted text is reported and gives ExitFailed.
constexpr int DefaultListing = 50;

// Tries the relative form first ("7d", "12h"), then ISO dates. Text that fits no form, the empty
// text included, throws UsageError quoting it as typed.
QDateTime parseSince(const QString &text)
{
    const QString given = text.trimmed();
    static const QRegularExpression ago(QStringLiteral("^(\\d{1,6})([dh])$"));
    if (const QRegularExpressionMatch match = ago.match(given); match.hasMatch()) {
        const qint64 count = match.captured(1).toLongLong();
        const QDateTime now = QDateTime::currentDateTime();
        // addDays keeps the time of day while addSecs counts real seconds, so "1d" and "24h" can
        // differ by an hour across a clock change. The 64-bit count matters: 999999 hours are
        // 3,599,996,400 seconds, too many for 32 bits.
        return match.captured(2) == QLatin1StringView("d") ? now.addDays(-count) : now.addSecs(-count * 3600);
    }
    if (const QDate day = QDate::fromString(given, Qt::ISODate); day.isValid()) {
        // The first moment of that day in local time, which is not 00:00 where a clock change
        // skips midnight.
        return day.startOfDay();
    }
    const QDateTime moment = QDateTime::fromString(given, Qt::ISODate);
    if (!moment.isValid()) {
        throw UsageError{
            QStringLiteral("--since needs a date such as 2027-01-31, 2027-01-31T08:00 or 7d, not \"%1\"").arg(text)};
    }
    return moment;
}

// Shared by the listing, the export and the costs. defaultLimit applies only without --limit;
// export passes 0, which it reads as no bound, and a user cannot ask for that because values below
// 1 are refused.
HistoryFilter filterOf(const Arguments &arguments, int defaultLimit)
{
    HistoryFilter filter;
    filter.task = arguments.task;
    filter.model = arguments.model;
    filter.status = arguments.status.trimmed();
    filter.search = arguments.search;
    if (arguments.has("since")) {
        filter.since = parseSince(arguments.since);
    }
    filter.limit = defaultLimit;
    if (arguments.has("limit")) {
        bool ok = false;
        filter.limit = arguments.limit.trimmed().toInt(&ok);
        // toInt clears ok for words, for an empty value and for numbers beyond int, so none of
        // these can slip through as 0.
        if (!ok || filter.limit < 1) {
            throw UsageError{QStringLiteral("--limit needs a whole number of at least 1, not \"%1\"").arg(arguments.limit)};
        }
    }
    return filter;
}

qint64 idOf(const QString &text)
{
    bool ok = false;
    const qint64 id = text.trimmed().toLongLong(&ok);
    if (!ok || id < 1) {
        throw UsageError{QStringLiteral("\"%1\" is no run ID (promptwright history lists them)").arg(text)};
    }
    return id;
}

// Both a malformed ID and an ID without a run end in UsageError, so callers get a real entry and
// need no check.
HistoryEntry entryOf(HistoryStore &store, const QString &text)
{
    const std::optional<HistoryEntry> entry = store.entry(idOf(text));
    if (!entry) {
        throw UsageError{QStringLiteral("the history has no run %1 (promptwright history lists them)").arg(text.trimmed())};
    }
    return *entry;
}

// Keeps a value inside its tab-separated column or Markdown line: "a", a tab and "b" become "a b".
// The loop is needed for control characters such as escape, which simplified does not count as
// white space.
QString oneLine(QString text)
{
    for (QChar &c : text) {
        if (c.unicode() < 32) {
            c = QLatin1Char(' ');
        }
    }
    return text.simplified();
}

QString firstWords(const std::optional<QString> &answer)
{
    if (!answer) {
        return {};
    }
    QString words = oneLine(*answer);
    // Sixty characters stay whole; sixty-one become 59 and the ellipsis, again 60.
    if (words.size() > 60) {
        words = words.left(59) + QChar(0x2026);
    }
    return words;
}

// A missing count shows as "-", as in "120/-"; a count of zero is a value and shows as "0".
QString tokens(const HistoryEntry &entry)
{
    if (!entry.inputTokens && !entry.outputTokens) {
        return QStringLiteral("-");
    }
    const auto count = [](const std::optional<qint64> &value) {
        return value ? QString::number(*value) : QStringLiteral("-");
    };
    return count(entry.inputTokens) + QLatin1Char('/') + count(entry.outputTokens);
}

QString listingLine(const HistoryEntry &entry)
{
    const QStringList fields{QString::number(entry.id), historyEntryJson(entry).value(QLatin1StringView("start")).toString(),
                             oneLine(entry.task), oneLine(entry.model), entry.status, tokens(entry),
                             firstWords(entry.answer)};
    return fields.join(QLatin1Char('\t')) + QLatin1Char('\n');
}

// Turns a failed write into an exception, so that an export stops at the first page it cannot
// write.
void print(const QString &text)
{
    QString error;
    if (!tryPrintOut(text, &error)) {
        throw AppError(QStringLiteral("Standard output cannot be written: %1").arg(error));
    }
}

QString fence(const QString &text)
{
    // A fence longer than any run of backticks inside the text.
    qsizetype longest = 0;
    qsizetype run = 0;
    for (const QChar c : text) {
        run = c == QLatin1Char('`') ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    // Three backticks in the text give a fence of four; text without any gets the usual three.
    const QString marks(std::max<qsizetype>(3, longest + 1), QLatin1Char('`'));
    return marks + QLatin1Char('\n') + text + (text.endsWith(QLatin1Char('\n')) ? QString() : QStringLiteral("\n")) +
           marks + QLatin1Char('\n');
}

QString markdownOf(const HistoryEntry &entry)
{
    const QString start = historyEntryJson(entry).value(QLatin1StringView("start")).toString();
    QString text = QStringLiteral("## %1 %2\n\n").arg(entry.id).arg(start);
    const auto fact = [&text](const char *name, const QString &value) {
        if (!value.isEmpty()) {
            text += QStringLiteral("- %1: %2\n").arg(QLatin1StringView(name), oneLine(value));
        }
    };
    fact("task", entry.task);
    fact("model", entry.model);
    fact("status", entry.status);
    fact("origin", entry.origin);
    // Passes an empty value instead of the "-" of tokens, so that fact leaves the line out.
    fact("tokens", entry.inputTokens || entry.outputTokens ? tokens(entry) : QString());
    fact("elapsed", QStringLiteral("%1 s").arg(double(entry.elapsedMs) / 1000.0, 0, 'f', 1));
    fact("output", entry.output);
    fact("input", entry.input);
    fact("error", entry.error);
    fact("note", entry.note);
    text += QLatin1Char('\n');
    if (entry.system) {
        text += QStringLiteral("### System\n\n") + fence(*entry.system) + QLatin1Char('\n');
    }
    if (entry.prompt) {
        text += QStringLiteral("### Prompt\n\n") + fence(*entry.prompt) + QLatin1Char('\n');
    }
    if (entry.answer) {
        // The answer is not fenced, unlike the prompt, so its own Markdown takes effect. The added
        // breaks leave a blank line before the next run's heading.
        text += QStringLiteral("### Answer\n\n") + *entry.answer +
                (entry.answer->endsWith(QLatin1Char('\n')) ? QStringLiteral("\n") : QStringLiteral("\n\n"));
    }
    return text;
}

HistoryStore &openStore(HistoryStore &store)
{
    QString reason;
    if (!store.open(&reason)) {
        throw UsageError{reason};
    }
    return store;
}

int showCommand(HistoryStore &store, const Arguments &arguments)
{
    const HistoryEntry entry = entryOf(store, arguments.name);
    // Refers into entry without copying the text, so entry must live as long as text is used.
    const std::optional<QString> &text = arguments.showPrompt ? entry.prompt : entry.answer;
    if (!text) {
        reportError(QStringLiteral("history"), arguments.showPrompt
                                                   ? QStringLiteral("run %1 kept no prompt text").arg(entry.id)
                                                   : QStringLiteral("run %1 kept no answer text").arg(entry.id));
        return ExitFailed;
    }
    print(text->endsWith(QLatin1Char('\n')) ? *text : *text + QLatin1Char('\n'));
    return ExitOk;
}

int diffCommand(HistoryStore &store, const Arguments &arguments)
{
    const HistoryEntry after = entryOf(store, arguments.name);
    std::optional<HistoryEntry> before;
    if (!arguments.otherName.isEmpty()) {
        before = entryOf(store, arguments.otherName);
    } else {
        before = store.previousAnswer(after);
        if (!before) {
            reportError(QStringLiteral("history"),
                        QStringLiteral("run %1 has no earlier answer of its task to compare with").arg(after.id));
            return ExitFailed;
        }
    }
    // The cast gives both pointers one type, without which the braced list cannot be deduced. The
    // older side is checked first.
    for (const HistoryEntry *entry : {static_cast<const HistoryEntry *>(&*before), &after}) {
        if (!entry->answer) {
            reportError(QStringLiteral("history"), QStringLiteral("run %1 kept no answer text").arg(entry->id));
            return ExitFailed;
        }
    }
    const auto name = [](const HistoryEntry &entry) {
        return QStringLiteral("run %1 %2").arg(entry.id).arg(historyEntryJson(entry).value(QLatin1StringView("start")).toString());
    };
    print(unifiedDiff(*before->answer, *after.answer, name(*before), name(after)));
    return ExitOk;
}

int exportCommand(HistoryStore &store, const Arguments &arguments)
{
    if (!arguments.name.isEmpty()) {
        throw UsageError{QStringLiteral("unexpected argument \"%1\" (see --help)").arg(arguments.name)};
    }
    const QString format = arguments.format.isEmpty() ? QStringLiteral("jsonl") : arguments.format.trimmed();
    if (format != QLatin1StringView("jsonl") && format != QLatin1StringView("md")) {
        throw UsageError{QStringLiteral("--format is jsonl or md, not \"%1\"").arg(arguments.format)};
    }
    HistoryFilter filter = filterOf(arguments, 0);
    // In pages, so that a large history is never held whole.
    const int wanted = filter.limit;
    int written = 0;
    if (format == QLatin1StringView("md")) {
        print(QStringLiteral("# Promptwright history\n\n"));
    }
    for (;;) {
        // With --limit 450 the pages ask for 200, 200 and 50; the next round computes 0 and ends
        // the loop.
        filter.limit = wanted > 0 ? std::min(200, wanted - written) : 200;
        if (filter.limit <= 0) {
            break;
        }
        const QList<HistoryEntry> page = store.find(filter, HistoryTexts::Full);
        QString text;
        for (const HistoryEntry &entry : page) {
            text += format == QLatin1StringView("md")
                        ? markdownOf(entry)
                        : QString::fromUtf8(QJsonDocument(historyEntryJson(entry)).toJson(QJsonDocument::Compact)) +
                              QLatin1Char('\n');
        }
        print(text);
        written += int(page.size());
        // A short page is the last one. This also catches an empty page before last() is called on
        // it, which needs at least one entry.
        if (page.size() < filter.limit) {
            break;
        }
        // Continues below the last ID shown instead of counting rows, so runs recorded during the
        // export do not shift the pages.
        filter.beforeId = page.last().id;
    }
    return ExitOk;
}

} // namespace

// history --cost: one line per task and model, tab-separated, and the sum of them all.
static int costCommand(HistoryStore &store, const Arguments &arguments)
{
    const HistoryFilter filter = filterOf(arguments, 0);
    const QList<HistoryStore::CostTotal> totals = store.costTotals(filter);
    if (arguments.json) {
        QJsonArray list;
        for (const HistoryStore::CostTotal &total : totals) {
            // A run without a task has null here, where the text form prints "-".
            list.append(QJsonObject{{QStringLiteral("task"), total.task.isEmpty() ? QJsonValue() : QJsonValue(total.task)},
                                    {QStringLiteral("model"), total.model},
                                    {QStringLiteral("runs"), total.runs},
                                    {QStringLiteral("cost"), costNumberText(total.cost).toDouble()}});
        }
        print(QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Indented)));
        return ExitOk;
    }
    QString text = QStringLiteral("TASK\tMODEL\tRUNS\tCOST\n");
    qint64 runs = 0;
    double cost = 0;
    for (const HistoryStore::CostTotal &total : totals) {
        text += QStringLiteral("%1\t%2\t%3\t%4\n")
                    .arg(total.task.isEmpty() ? QStringLiteral("-") : oneLine(total.task), oneLine(total.model))
                    .arg(total.runs)
                    .arg(costNumberText(total.cost));
        runs += total.runs;
        cost += total.cost;
    }
    // Rounding to six decimals removes the drift of adding doubles: 0.1 + 0.2 gives 0.3, not
    // 0.30000000000000004.
    text += QStringLiteral("total\t\t%1\t%2\n").arg(runs).arg(costNumberText(std::round(cost * 1e6) / 1e6));
    print(text);
    return ExitOk;
}

// The store lives here for the whole command. The actions are tested before --cost, so --cost
// counts only for the plain listing.
int historyCommand(const Arguments &arguments)
{
    HistoryStore store(dataFolder(arguments));
    openStore(store);
    if (arguments.action == QLatin1StringView("show")) {
        return showCommand(store, arguments);
    }
    if (arguments.action == QLatin1StringView("diff")) {
        return diffCommand(store, arguments);
    }
    if (arguments.action == QLatin1StringView("export")) {
        return exportCommand(store, arguments);
    }
    if (arguments.cost) {
        return costCommand(store, arguments);
    }
    const HistoryFilter filter = filterOf(arguments, DefaultListing);
    // The lines show at most 60 characters of an answer, so a preview is enough; JSON carries the
    // full texts.
    const QList<HistoryEntry> rows = store.find(filter, arguments.json ? HistoryTexts::Full : HistoryTexts::Preview);
    if (arguments.json) {
        QJsonArray list;
        for (const HistoryEntry &entry : rows) {
            list.append(historyEntryJson(entry));
        }
        print(QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Indented)));
        return ExitOk;
    }
    QString text;
    for (const HistoryEntry &entry : rows) {
        text += listingLine(entry);
    }
    print(text);
    return ExitOk;
}

} // namespace cli

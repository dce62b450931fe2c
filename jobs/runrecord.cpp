/*
 * Turns a run into one line of JSON and appends it to the log, and prepares the texts that go into
 * such a line. Outside text takes two steps: the message helpers mask the key and flatten a
 * service's answer when the record is filled, and runRecordLine later escapes whatever the record
 * holds. runRecordLine does no masking itself, so a text that may contain the key has to pass
 * through a masking helper first. The functions share no state.
 */
#include "jobs/runrecord.h"

#include "base/translation.h"
#include "config/modelprice.h"
#include "jobs/outputpath.h"
#include "platform/appendfile.h"

#include <QJsonArray>
#include <QJsonDocument>

// Empty text, or text that is not a whole decimal number, gives nullopt, so an unknown count stays
// distinct from a real 0.
std::optional<qint64> tokenCount(const QString &text)
{
    bool ok = false;
    const qint64 count = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(count) : std::nullopt;
}

QString plainOutputPath(const QString &queued)
{
    return splitOutputMode(queued).path;
}

QString isoWithOffset(const QDateTime &when)
{
    const int offset = when.offsetFromUtc();
    // The sign is taken off before dividing, so that hours and minutes both come out positive: an
    // offset of -12600 s gives 210 minutes, written as "-03:30".
    const int minutes = (offset < 0 ? -offset : offset) / 60;
    return when.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")) + QLatin1Char(offset < 0 ? '-' : '+') +
           QStringLiteral("%1:%2")
               .arg(minutes / 60, 2, 10, QLatin1Char('0'))
               .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString serviceErrorLine(const QString &body, const QString &key)
{
    // Stored in English; shown translated where it is read.
    return QString::fromUtf8(TrNoop("The service answered with an error: %1")).arg(maskedErrorBody(body, key));
}

QString serviceFailureLine(const TOpenAIResponse &response, const QString &key)
{
    return response.FailureReason.isEmpty() ? serviceErrorLine(response.FResponse, key)
                                            : maskedErrorBody(response.FailureReason, key);
}

QString maskedErrorBody(const QString &body, const QString &key)
{
    QString line = body;
    // Replacing an empty text would insert the stars around every character. Masking comes before
    // the cut below, which could otherwise leave part of a key that no longer matches.
    if (!key.isEmpty()) {
        line.replace(key, QStringLiteral("***"));
    }
    // simplified() only folds white space; this also turns other control characters, such as
    // escape, into blanks.
    for (QChar &c : line) {
        if (c.unicode() < 32) {
            c = QLatin1Char(' ');
        }
    }
    line = line.simplified();
    if (line.size() > 300) {
        // The ellipsis counts towards the limit: 450 characters become 299 plus one.
        line = line.left(299) + QChar(0x2026);
    }
    return line;
}

QString maskedKey(const QString &text, const QString &key)
{
    if (key.size() < 8 || !text.contains(key)) {
        return text;
    }
    QString masked = text;
    return masked.replace(key, QStringLiteral("***"));
}

// A total alone gives an empty text; if just one of the two counts is missing, it shows as "-".
QString tokenSummary(const TOpenAIResponse &response)
{
    if (response.FPromptTokens.isEmpty() && response.FCompletionTokens.isEmpty()) {
        return {};
    }
    const auto count = [](const QString &text) { return text.isEmpty() ? QStringLiteral("-") : text; };
    // Shown to the user only (the window's tooltip, the command line's standard error).
    if (response.FTotalTokens.isEmpty()) {
        return Tr("Input tokens: %1, output tokens: %2")
            .arg(count(response.FPromptTokens), count(response.FCompletionTokens));
    }
    return Tr("Input tokens: %1, output tokens: %2, total tokens: %3")
        .arg(count(response.FPromptTokens), count(response.FCompletionTokens), response.FTotalTokens);
}

namespace {

QJsonValue textOrNull(const QString &text)
{
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

QJsonValue countOrNull(const std::optional<qint64> &count)
{
    return count ? QJsonValue(*count) : QJsonValue(QJsonValue::Null);
}

} // namespace

QByteArray runRecordLine(const RunRecord &record)
{
    // Written member by member, so that every line keeps the same order of fields.
    const std::pair<const char *, QJsonValue> fields[] = {
        {"start", isoWithOffset(record.start)},
        {"origin", record.origin},
        {"task", textOrNull(record.task)},
        {"model", record.model},
        {"status", runStatusWord(record.status)},
        {"elapsedMs", record.elapsedMs},
        {"inputTokens", countOrNull(record.inputTokens)},
        {"outputTokens", countOrNull(record.outputTokens)},
        {"cost", record.cost ? QJsonValue(*record.cost) : QJsonValue(QJsonValue::Undefined)},
        {"output", textOrNull(record.output)},
        {"error", textOrNull(record.error)},
        {"attempt", record.attempt},
    };
    QByteArray line = "{";
    for (const auto &[name, value] : fields) {
        if (value.isUndefined()) {
            continue; // an optional member without a value
        }
        if (line.size() > 1) {
            line += ',';
        }
        // Whole numbers are doubles to QJsonValue too, hence the check of the name.
        if (value.isDouble() && QByteArrayView(name) == "cost") {
            line += "\"cost\":" + costNumberText(value.toDouble()).toLatin1();
            continue;
        }
        // QJsonDocument takes only an array or object at the top, so the value is wrapped and the
        // brackets cut off: ["a"] becomes "a". Line breaks inside a text are escaped, which keeps
        // the record on one line.
        const QByteArray json = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        line += '"' + QByteArray(name) + "\":" + json.mid(1, json.size() - 2);
    }
    if (!record.note.isEmpty()) {
        const QByteArray json = QJsonDocument(QJsonArray{record.note}).toJson(QJsonDocument::Compact);
        line += ",\"note\":" + json.mid(1, json.size() - 2);
    }
    return line + "}\n";
}

// The file name is joined on directly, so dataFolder must end with a separator.
bool appendRunRecord(const QString &dataFolder, const RunRecord &record, QString *error)
{
    return appendWhole(dataFolder + QStringLiteral("runs.jsonl"), runRecordLine(record), error);
}

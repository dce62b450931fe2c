#include "jobs/runrecord.h"

#include "platform/appendfile.h"

#include <QJsonDocument>
#include <QJsonObject>

std::optional<qint64> tokenCount(const QString &text)
{
    bool ok = false;
    const qint64 count = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(count) : std::nullopt;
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
    const QJsonObject object{
        {QStringLiteral("start"), record.start.toOffsetFromUtc(record.start.offsetFromUtc()).toString(Qt::ISODate)},
        {QStringLiteral("origin"), record.origin},
        {QStringLiteral("task"), textOrNull(record.task)},
        {QStringLiteral("model"), record.model},
        {QStringLiteral("status"), record.status},
        {QStringLiteral("elapsedMs"), record.elapsedMs},
        {QStringLiteral("inputTokens"), countOrNull(record.inputTokens)},
        {QStringLiteral("outputTokens"), countOrNull(record.outputTokens)},
        {QStringLiteral("output"), record.output},
        {QStringLiteral("error"), textOrNull(record.error)},
    };
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

bool appendRunRecord(const QString &dataFolder, const RunRecord &record, QString *error)
{
    return appendWhole(dataFolder + QStringLiteral("runs.jsonl"), runRecordLine(record), error);
}

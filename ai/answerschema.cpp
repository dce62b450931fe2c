// The schema of a structured answer: compiled once by valijson, the kept validator, and used for every
// check of the run's answer.
#include "ai/answerschema.h"

#include "base/error.h"
#include "base/translation.h"

#include <algorithm>
#include <optional>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonParseError>
#include <QSet>
#include <QUrl>

#include <valijson/adapters/qtjson_adapter.hpp>
#include <valijson/schema.hpp>
#include <valijson/schema_parser.hpp>
#include <valijson/validation_results.hpp>
#include <valijson/validator.hpp>

namespace {

constexpr int ReasonsShown = 3;
constexpr qint64 LargestSchemaFile = qint64(4) * 1024 * 1024;

[[noreturn]] void invalidSchema(const QString &why)
{
    throw AppError(QStringLiteral("The schema is not valid: %1").arg(why));
}

// Whether every object schema inside value closes and requires all its properties.
bool keepsToStrict(const QJsonValue &value)
{
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        return std::all_of(array.begin(), array.end(), [](const QJsonValue &item) { return keepsToStrict(item); });
    }
    if (!value.isObject()) {
        return true;
    }
    const QJsonObject object = value.toObject();
    if (object.value(QLatin1StringView("properties")).isObject()) {
        const QJsonObject properties = object.value(QLatin1StringView("properties")).toObject();
        if (object.value(QLatin1StringView("additionalProperties")) != QJsonValue(false)) {
            return false;
        }
        QSet<QString> required;
        for (const QJsonValue &name : object.value(QLatin1StringView("required")).toArray()) {
            required.insert(name.toString());
        }
        for (auto it = properties.begin(); it != properties.end(); ++it) {
            if (!required.contains(it.key())) {
                return false;
            }
        }
    }
    for (auto it = object.begin(); it != object.end(); ++it) {
        // The names under "properties" are the answer's keys, their values schemas again.
        if (!keepsToStrict(it.value())) {
            return false;
        }
    }
    return true;
}

// What a reference within the document ("#", "#/definitions/a") points at; nullopt for one that
// points nowhere or elsewhere (valijson says why).
std::optional<QJsonValue> referredTo(const QJsonValue &root, const QString &reference)
{
    if (!reference.startsWith(QLatin1Char('#'))) {
        return std::nullopt;
    }
    const QString pointer = QUrl::fromPercentEncoding(reference.mid(1).toUtf8());
    QJsonValue at = root;
    if (pointer.isEmpty()) {
        return at;
    }
    if (!pointer.startsWith(QLatin1Char('/'))) {
        return std::nullopt;
    }
    for (QString part : pointer.mid(1).split(QLatin1Char('/'))) {
        part.replace(QLatin1StringView("~1"), QLatin1StringView("/")).replace(QLatin1StringView("~0"), QLatin1StringView("~"));
        if (at.isObject() && at.toObject().contains(part)) {
            at = at.toObject().value(part);
        } else if (bool number = false; at.isArray() && (void(part.toInt(&number)), number) &&
                                        part.toInt() >= 0 && part.toInt() < at.toArray().size()) {
            at = at.toArray().at(part.toInt());
        } else {
            return std::nullopt;
        }
    }
    return at;
}

// Whether a "$ref" inside value leads, from reference to reference, back to one already passed
// without a schema of its own between them ({"$ref": "#"}): valijson would follow it until the
// stack runs out. A reference from inside a schema back to it (a tree of nodes) is fine.
bool refersInALoop(const QJsonValue &root, const QJsonValue &value)
{
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        return std::any_of(array.begin(), array.end(), [&root](const QJsonValue &item) { return refersInALoop(root, item); });
    }
    if (!value.isObject()) {
        return false;
    }
    const QJsonObject object = value.toObject();
    if (object.value(QLatin1StringView("$ref")).isString()) {
        QSet<QString> passed;
        QJsonValue at = value;
        while (at.isObject() && at.toObject().value(QLatin1StringView("$ref")).isString()) {
            const QString reference = at.toObject().value(QLatin1StringView("$ref")).toString();
            if (passed.contains(reference)) {
                return true;
            }
            passed.insert(reference);
            const std::optional<QJsonValue> next = referredTo(root, reference);
            if (!next) {
                break;
            }
            at = *next;
        }
    }
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (refersInALoop(root, it.value())) {
            return true;
        }
    }
    return false;
}

// valijson's context ("<root>", "[temp]", "[0]") as a JSON pointer ("/temp", "/0").
QString pointerOf(const std::vector<std::string> &context)
{
    QString pointer;
    for (const std::string &part : context) {
        if (part.size() >= 2 && part.front() == '[' && part.back() == ']') {
            QString key = QString::fromStdString(part.substr(1, part.size() - 2));
            key.replace(QLatin1Char('~'), QLatin1StringView("~0")).replace(QLatin1Char('/'), QLatin1StringView("~1"));
            pointer += QLatin1Char('/') + key;
        }
    }
    return pointer;
}

QString reasonOf(const valijson::ValidationResults::Error &error)
{
    const QString pointer = pointerOf(error.context);
    const QString description = QString::fromStdString(error.description);
    // "Missing required property 'temp'." reads as the missing member's own place.
    static const QLatin1StringView missing("Missing required property '");
    if (description.startsWith(missing)) {
        QString name = description.mid(missing.size());
        name.truncate(name.lastIndexOf(QLatin1Char('\'')));
        return pointer + QLatin1Char('/') + name + QStringLiteral(": required");
    }
    // "Object contains a property that could not be validated using 'properties' or
    // 'additionalProperties' constraints: 'wind'." likewise, as a member the schema does not allow.
    static const QLatin1StringView extra("Object contains a property that could not be validated using");
    if (description.startsWith(extra)) {
        QString name = description.mid(description.lastIndexOf(QStringLiteral(": '")) + 3);
        name.truncate(name.lastIndexOf(QLatin1Char('\'')));
        return pointer + QLatin1Char('/') + name + QStringLiteral(": not allowed");
    }
    QString text = description;
    if (text.endsWith(QLatin1Char('.'))) {
        text.chop(1);
    }
    return (pointer.isEmpty() ? QStringLiteral("/") : pointer) + QStringLiteral(": ") + text;
}

} // namespace

QString schemaText(const QString &setting)
{
    const QString trimmed = setting.trimmed();
    if (!trimmed.startsWith(QLatin1Char('@'))) {
        return trimmed;
    }
    QString path = trimmed.mid(1);
    if (path.startsWith(QLatin1StringView("~/"))) {
        path = QDir::homePath() + path.mid(1);
    }
    const QFileInfo info(path);
    if (!info.isFile()) {
        throw AppError(QStringLiteral("Cannot read the schema file \"%1\": it is not a regular file").arg(path));
    }
    if (info.size() > LargestSchemaFile) {
        throw AppError(QStringLiteral("Cannot read the schema file \"%1\": it is larger than 4 MB").arg(path));
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw AppError(QStringLiteral("Cannot read the schema file \"%1\": %2").arg(path, file.errorString()));
    }
    return QString::fromUtf8(file.readAll());
}

QString schemaSettingText(const QString &value)
{
    const QString trimmed = value.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('{')) || trimmed.startsWith(QLatin1Char('@'))) {
        return trimmed;
    }
    QString path = trimmed;
    if (path.startsWith(QLatin1StringView("~/"))) {
        path = QDir::homePath() + path.mid(1);
    }
    return QLatin1Char('@') + QFileInfo(path).absoluteFilePath();
}

QString schemaSetting(const QString &value)
{
    const QString setting = schemaSettingText(value);
    if (!setting.isEmpty()) {
        (void)AnswerSchema::parse(schemaText(setting));
    }
    return setting;
}

AnswerSchema AnswerSchema::parse(const QString &text)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        invalidSchema(QString::fromUtf8(TrNoop("not JSON (%1 at character %2)")).arg(error.errorString()).arg(error.offset));
    }
    if (!document.isObject()) {
        invalidSchema(QString::fromUtf8(TrNoop("it is not a JSON object")));
    }
    if (refersInALoop(QJsonValue(document.object()), QJsonValue(document.object()))) {
        invalidSchema(QString::fromUtf8(TrNoop("its $ref references lead back to themselves")));
    }
    AnswerSchema schema;
    auto compiled = std::make_shared<valijson::Schema>();
    try {
        const QJsonValue root(document.object());
        const valijson::adapters::QtJsonAdapter adapter(root);
        valijson::SchemaParser parser;
        // No fetch function: a reference to another document is refused, never fetched.
        parser.populateSchema(adapter, *compiled);
    } catch (const std::exception &failure) {
        invalidSchema(QString::fromStdString(failure.what()));
    }
    schema.m_schema = std::move(compiled);
    schema.m_json = document.toJson(QJsonDocument::Compact);
    schema.m_strict = keepsToStrict(QJsonValue(document.object()));
    return schema;
}

QStringList AnswerSchema::check(const QString &answer, QJsonValue *value) const
{
    // Inside an array, so that an answer that is a single string or number parses too.
    QJsonParseError error{};
    const QJsonDocument parsed =
        QJsonDocument::fromJson(QByteArray("[") + answer.trimmed().toUtf8() + QByteArray("]"), &error);
    if (error.error != QJsonParseError::NoError || parsed.array().size() != 1) {
        const int at = error.error != QJsonParseError::NoError ? qMax(0, error.offset - 1) : 0;
        return {QString::fromUtf8(TrNoop("not JSON (%1 at character %2)"))
                    .arg(error.error != QJsonParseError::NoError ? error.errorString() : QStringLiteral("more than one value"))
                    .arg(at)};
    }
    const QJsonValue root = parsed.array().at(0);
    valijson::Validator validator;
    valijson::ValidationResults results;
    const valijson::adapters::QtJsonAdapter adapter(root);
    QStringList reasons;
    try {
        if (validator.validate(*m_schema, adapter, &results)) {
            if (value != nullptr) {
                *value = root;
            }
            return {};
        }
    } catch (const std::exception &failure) {
        return {QString::fromStdString(failure.what())};
    }
    valijson::ValidationResults::Error first;
    // valijson reports each failing member and then every enclosing schema that failed because of it;
    // the innermost reasons come first and say the most.
    while (reasons.size() < ReasonsShown && results.popError(first)) {
        const QString reason = reasonOf(first);
        if (!reasons.contains(reason)) {
            reasons.append(reason);
        }
    }
    if (reasons.isEmpty()) {
        reasons.append(QStringLiteral("/: does not follow the schema"));
    }
    return reasons;
}

QString structuredAnswerText(const QJsonValue &value, const QString &outputPath)
{
    if (!value.isObject() && !value.isArray()) {
        const QByteArray inArray = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        return QString::fromUtf8(inArray.mid(1, inArray.size() - 2));
    }
    const QJsonDocument document = value.isObject() ? QJsonDocument(value.toObject()) : QJsonDocument(value.toArray());
    if (!outputPath.endsWith(QLatin1StringView(".json"), Qt::CaseInsensitive)) {
        return QString::fromUtf8(document.toJson(QJsonDocument::Compact));
    }
    // Qt indents by four blanks; inside the text a line starts with nothing but its indent (a line
    // break within a string is always escaped), so halving the leading blanks gives the two-blank form.
    const QList<QByteArray> lines = document.toJson(QJsonDocument::Indented).split('\n');
    QByteArray text;
    for (const QByteArray &line : lines) {
        if (line.isEmpty()) {
            continue;
        }
        qsizetype blanks = 0;
        while (blanks < line.size() && line[blanks] == ' ') {
            ++blanks;
        }
        text += line.mid(blanks / 2) + '\n';
    }
    return QString::fromUtf8(text);
}

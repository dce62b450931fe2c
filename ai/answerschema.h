// A JSON Schema that an answer must follow: read from a task's "schema" (inline JSON or "@file"),
// checked before anything is sent, put into each protocol's request, and the answer checked against
// it before anything is written.
#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <memory>

namespace valijson {
class Schema;
}

// The schema text a setting names: the setting itself when it is inline JSON, or the file's text for
// "@path" (a leading "~/" is the home folder). Empty for an empty setting. Throws AppError when the
// file cannot be read.
QString schemaText(const QString &setting);

// What a --schema value or a Schema box holds as a task's setting: inline JSON (text starting with "{")
// as it is, "@path" as it is, and any other text as the file "@/absolute/path". Throws AppError for a
// schema that is not valid (the file's or the text's), so it is refused before anything is saved or sent.
QString schemaSetting(const QString &value);
// The same setting without the check: the run refuses a schema that is not valid before it sends.
QString schemaSettingText(const QString &value);

class AnswerSchema
{
public:
    // Throws AppError ("The schema is not valid: ...") for text that is not a JSON object or that the
    // validator cannot compile (an unknown type, a reference it cannot resolve, ...).
    static AnswerSchema parse(const QString &text);

    // The schema as compact JSON, for the request body.
    const QByteArray &json() const { return m_json; }
    // Whether the schema keeps to what OpenAI's strict mode takes: every object closes its properties
    // ("additionalProperties": false) and requires each of them. A schema that does not is sent with
    // "strict": false, which the service accepts for any schema.
    bool strict() const { return m_strict; }

    // Why answer does not follow the schema: its first reasons ("/temp: required"), or "not JSON: ..."
    // for an answer that is no JSON text. Empty when the answer follows it; then *value holds it.
    QStringList check(const QString &answer, QJsonValue *value = nullptr) const;

private:
    QByteArray m_json;
    bool m_strict = false;
    std::shared_ptr<const valijson::Schema> m_schema;
};

// The answer as it is written: pretty-printed with two blanks for a ".json" output, otherwise as compact
// JSON text.
QString structuredAnswerText(const QJsonValue &value, const QString &outputPath);

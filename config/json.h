// A small JSON reader and writer for the program's data files and the services' answers.
//
// Unlike mainstream parsers it keeps numbers as the text they were written in ("0.10" stays
// "0.10"), accepts raw control characters inside strings, and writes the data files' own layout:
// two-blank indent, CR LF line breaks and only seven characters escaped.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>
#include <utility>

namespace json {

class Value
{
public:
    enum class Type { Null, False, True, Number, String, Array, Object };
    using Member = std::pair<QString, Value>;

    Value() = default; // null
    static Value boolean(bool b);
    static Value number(QString text); // the number token exactly as written
    static Value string(QString text);
    static Value array(QList<Value> elements = {});
    static Value object(QList<Member> members = {});

    Type type() const { return m_type; }
    bool isNull() const { return m_type == Type::Null; }
    bool isNumber() const { return m_type == Type::Number; }
    bool isString() const { return m_type == Type::String; }
    bool isArray() const { return m_type == Type::Array; }
    bool isObject() const { return m_type == Type::Object; }

    // The value's own text: a string's content, a number's token as written, "null", "true" or
    // "false"; empty for an array or an object.
    QString text() const;

    // The first member of that exact (case-sensitive) name; nullptr when absent or not an object.
    const Value *member(QStringView name) const;
    const QList<Value> &elements() const { return m_elements; } // empty unless an array
    const QList<Member> &members() const { return m_members; }  // empty unless an object

    void append(Value element);                // arrays
    void insert(QString name, Value value);    // objects: appended in call order

private:
    Type m_type = Type::Null;
    QString m_text;
    QList<Value> m_elements;
    QList<Member> m_members;
};

// Lenient parsing: nullopt when the text is not a JSON document (including trailing garbage,
// invalid UTF-8 inside a string, or arrays and objects nested more than 512 deep). A leading UTF-8
// byte-order mark is skipped; raw control characters inside strings, "\/" and "\uXXXX" (surrogate
// pairs joined, a lone surrogate kept as that code unit) are accepted.
std::optional<Value> parse(QByteArrayView utf8);
std::optional<Value> parse(QStringView text);

// Pretty-printed in the data files' layout, as UTF-8 without a byte-order mark.
QByteArray format(const Value &value);

} // namespace json

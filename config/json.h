// A small JSON reader and writer for the program's data files and the services' answers.
//
// Unlike mainstream parsers it keeps numbers as the text they were written in ("0.10" stays
// "0.10"), accepts raw control characters inside strings, and writes the data files' own layout:
// two-blank indent, CR LF line breaks and only seven characters escaped.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>
#include <utility>

namespace json {

class Elements;
class Members;

// A JSON value. One built with the functions below holds its parts itself; one that parse() gave is a
// small handle into the document: the document's text, shared with the caller where it can be, and
// one 32-bit word per scalar or two per array or object, so reading costs a few times the text's
// size whatever its shape. Texts are decoded when asked for.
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

    Type type() const;
    bool isNull() const { return type() == Type::Null; }
    bool isNumber() const { return type() == Type::Number; }
    bool isString() const { return type() == Type::String; }
    bool isArray() const { return type() == Type::Array; }
    bool isObject() const { return type() == Type::Object; }

    // The value's own text: a string's content, a number's token as written, "null", "true" or
    // "false"; empty for an array or an object.
    QString text() const;
    // For a string that parse() read: where its opening quote lies in the document's text (for
    // takeLongText); -1 for any other value.
    qsizetype textPosition() const;

    // The first member of that exact (case-sensitive) name; nullptr when absent or not an object. The
    // pointer stays valid as long as this value (or a copy of it) lives.
    const Value *member(QStringView name) const;
    // For an object: the type of its first member of that exact name, whose text (as text() gives it)
    // is put in text when it is a string or a number; nullopt when absent or not an object. Unlike
    // member(), it keeps nothing for later, so that reading a scalar member costs no more than its text.
    std::optional<Type> memberText(QStringView name, QString &text) const;
    Elements elements() const; // empty unless an array
    Members members() const;   // empty unless an object

    void append(Value element);             // arrays
    void insert(QString name, Value value); // objects: appended in call order

    struct Document; // a parsed document: its text and its words

private:
    friend class Elements;
    friend class Members;
    friend std::optional<Value> parse(const QByteArray &utf8);

    Value(std::shared_ptr<const Document> document, quint32 node);
    bool parsed() const { return m_document != nullptr; }
    void makeOwn(); // a parsed value turned into a built one, for changing it
    // A child of a parsed value kept for as long as this value, so that a pointer to it stays valid.
    const Value &keep(quint32 node) const;
    // For a parsed object: the word of its first member's value of that name; 0 when it has none.
    quint32 memberNode(QStringView name) const;

    Type m_type = Type::Null;
    QString m_text;
    QList<Value> m_elements;
    QList<Member> m_members;
    std::shared_ptr<const Document> m_document;
    quint32 m_node = 0;
    // For a parsed object whose names all differ: the top bit, and the word of the name after the last
    // one found, where the next look starts (names are mostly looked for in the order they are written).
    mutable quint32 m_cursor = 0;
    mutable std::shared_ptr<std::deque<Value>> m_kept;
    // For a parsed object, once a member was looked for: a bit for each of its names, so that a name
    // it does not have is mostly told at once (0 before the first look).
    mutable quint64 m_names = 0;
};

// The elements of an array, in order. Iterating gives each element by value; first(), at() and []
// give a reference that lives as long as the array's value.
class Elements
{
public:
    class const_iterator
    {
    public:
        using value_type = Value;
        using difference_type = qsizetype;
        Value operator*() const;
        const_iterator &operator++();
        bool operator==(const const_iterator &other) const { return m_position == other.m_position; }
        bool operator!=(const const_iterator &other) const { return m_position != other.m_position; }

    private:
        friend class Elements;
        const_iterator(const Value *owner, quint32 position) : m_owner(owner), m_position(position) {}
        const Value *m_owner;
        quint32 m_position; // an index into the list, or a word of the document
    };

    qsizetype size() const;
    bool isEmpty() const { return size() == 0; }
    const Value &first() const { return at(0); }
    const Value &at(qsizetype index) const;
    const Value &operator[](qsizetype index) const { return at(index); }
    const_iterator begin() const;
    const_iterator end() const;

private:
    friend class Value;
    explicit Elements(const Value *owner) : m_owner(owner) {}
    const Value *m_owner;
};

// The members of an object, in order, each given by value as its name and its value.
class Members
{
public:
    class const_iterator
    {
    public:
        using value_type = Value::Member;
        using difference_type = qsizetype;
        Value::Member operator*() const;
        const_iterator &operator++();
        bool operator==(const const_iterator &other) const { return m_position == other.m_position; }
        bool operator!=(const const_iterator &other) const { return m_position != other.m_position; }

    private:
        friend class Members;
        const_iterator(const Value *owner, quint32 position) : m_owner(owner), m_position(position) {}
        const Value *m_owner;
        quint32 m_position;
    };

    qsizetype size() const;
    bool isEmpty() const { return size() == 0; }
    const_iterator begin() const;
    const_iterator end() const;

private:
    friend class Value;
    explicit Members(const Value *owner) : m_owner(owner) {}
    const Value *m_owner;
};

// Lenient parsing: nullopt when the text is not a JSON document (including trailing garbage,
// invalid UTF-8 inside a string, arrays and objects nested more than 512 deep, or a text of 512 MB or
// more). A leading UTF-8 byte-order mark is skipped; raw control characters inside strings, "\/" and
// "\uXXXX" (surrogate pairs joined, a lone surrogate kept as that code unit) are accepted. The
// QByteArray form shares the caller's bytes instead of copying them.
std::optional<Value> parse(const QByteArray &utf8);
std::optional<Value> parse(QByteArrayView utf8);

// The text of the string whose opening quote lies at quote in utf8, a document that parse() accepted
// (Value::textPosition()), decoded as Value::text() would. When utf8 holds the only reference to its
// bytes, the string's bytes are given back to the system a few megabytes at a time as they are read
// (they read as zeros afterwards), so that a text of many megabytes and its source are never held
// whole together.
QString takeLongText(QByteArray &utf8, qsizetype quote);
std::optional<Value> parse(QStringView text);

// Pretty-printed in the data files' layout, as UTF-8 without a byte-order mark.
QByteArray format(const Value &value);
// The same appended to out, as the value is written at that depth of a document (an element of the
// top-level array: 1), so that a document can be put together from its parts.
void appendFormatted(QByteArray &out, const Value &value, int indent);

} // namespace json

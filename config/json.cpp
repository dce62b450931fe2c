// The JSON reader and writer: a single forward pass over UTF-8 bytes for reading, and the data
// files' own pretty-printed layout for writing.
#include "config/json.h"

#include <cstring>

namespace json {

Value Value::boolean(bool b)
{
    Value v;
    v.m_type = b ? Type::True : Type::False;
    return v;
}

Value Value::number(QString text)
{
    Value v;
    v.m_type = Type::Number;
    v.m_text = std::move(text);
    return v;
}

Value Value::string(QString text)
{
    Value v;
    v.m_type = Type::String;
    v.m_text = std::move(text);
    return v;
}

Value Value::array(QList<Value> elements)
{
    Value v;
    v.m_type = Type::Array;
    v.m_elements = std::move(elements);
    return v;
}

Value Value::object(QList<Member> members)
{
    Value v;
    v.m_type = Type::Object;
    v.m_members = std::move(members);
    return v;
}

QString Value::text() const
{
    switch (m_type) {
    case Type::Null:
        return QStringLiteral("null");
    case Type::True:
        return QStringLiteral("true");
    case Type::False:
        return QStringLiteral("false");
    case Type::Number:
    case Type::String:
        return m_text;
    case Type::Array:
    case Type::Object:
        break;
    }
    return {};
}

const Value *Value::member(QStringView name) const
{
    for (const Member &m : m_members) {
        if (m.first == name) {
            return &m.second;
        }
    }
    return nullptr;
}

void Value::append(Value element)
{
    m_elements.append(std::move(element));
}

void Value::insert(QString name, Value value)
{
    m_members.append(Member(std::move(name), std::move(value)));
}

namespace {

// Deep enough for any real document; shallow enough that the recursive descent (and the
// recursive destruction of the tree) stays far from the end of a thread's stack.
constexpr int MaxDepth = 512;

class Parser
{
public:
    Parser(const char *begin, const char *end) : m_p(begin), m_end(end) {}

    std::optional<Value> document()
    {
        if (m_end - m_p >= 3 && std::memcmp(m_p, "\xEF\xBB\xBF", 3) == 0) {
            m_p += 3;
        }
        Value v;
        if (!value(v, 0)) {
            return std::nullopt;
        }
        skipBlanks();
        if (m_p != m_end) {
            return std::nullopt;
        }
        return v;
    }

private:
    const char *m_p;
    const char *m_end;

    void skipBlanks()
    {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t')) {
            ++m_p;
        }
    }

    bool literal(const char *word, std::size_t size)
    {
        if (std::size_t(m_end - m_p) < size || std::memcmp(m_p, word, size) != 0) {
            return false;
        }
        m_p += size;
        return true;
    }

    bool value(Value &out, int depth)
    {
        skipBlanks();
        if (m_p >= m_end) {
            return false;
        }
        switch (*m_p) {
        case '{':
            return object(out, depth + 1);
        case '[':
            return array(out, depth + 1);
        case '"': {
            QString s;
            if (!string(s)) {
                return false;
            }
            out = Value::string(std::move(s));
            return true;
        }
        case 't':
            out = Value::boolean(true);
            return literal("true", 4);
        case 'f':
            out = Value::boolean(false);
            return literal("false", 5);
        case 'n':
            out = Value();
            return literal("null", 4);
        default:
            return number(out);
        }
    }

    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    bool digits()
    {
        const char *start = m_p;
        while (m_p < m_end && isDigit(*m_p)) {
            ++m_p;
        }
        return m_p != start;
    }

    bool number(Value &out)
    {
        const char *start = m_p;
        if (m_p < m_end && *m_p == '-') {
            ++m_p;
        }
        if (m_p < m_end && *m_p == '0') {
            ++m_p;
        } else if (!digits()) {
            return false;
        }
        if (m_p < m_end && *m_p == '.') {
            ++m_p;
            if (!digits()) {
                return false;
            }
        }
        if (m_p < m_end && (*m_p == 'e' || *m_p == 'E')) {
            ++m_p;
            if (m_p < m_end && (*m_p == '+' || *m_p == '-')) {
                ++m_p;
            }
            if (!digits()) {
                return false;
            }
        }
        out = Value::number(QString::fromLatin1(start, m_p - start));
        return true;
    }

    bool array(Value &out, int depth)
    {
        if (depth > MaxDepth) {
            return false;
        }
        ++m_p; // '['
        QList<Value> elements;
        skipBlanks();
        if (m_p < m_end && *m_p == ']') {
            ++m_p;
            out = Value::array();
            return true;
        }
        for (;;) {
            elements.emplaceBack();
            if (!value(elements.last(), depth)) {
                return false;
            }
            skipBlanks();
            if (m_p >= m_end) {
                return false;
            }
            if (*m_p == ',') {
                ++m_p;
                continue;
            }
            if (*m_p != ']') {
                return false;
            }
            ++m_p;
            out = Value::array(std::move(elements));
            return true;
        }
    }

    bool object(Value &out, int depth)
    {
        if (depth > MaxDepth) {
            return false;
        }
        ++m_p; // '{'
        QList<Value::Member> members;
        skipBlanks();
        if (m_p < m_end && *m_p == '}') {
            ++m_p;
            out = Value::object();
            return true;
        }
        for (;;) {
            skipBlanks();
            if (m_p >= m_end || *m_p != '"') {
                return false;
            }
            members.emplaceBack();
            Value::Member &member = members.last();
            if (!string(member.first)) {
                return false;
            }
            skipBlanks();
            if (m_p >= m_end || *m_p != ':') {
                return false;
            }
            ++m_p;
            if (!value(member.second, depth)) {
                return false;
            }
            skipBlanks();
            if (m_p >= m_end) {
                return false;
            }
            if (*m_p == ',') {
                ++m_p;
                continue;
            }
            if (*m_p != '}') {
                return false;
            }
            ++m_p;
            out = Value::object(std::move(members));
            return true;
        }
    }

    static int hexDigit(char c)
    {
        if (c >= '0' && c <= '9') {
            return c - '0';
        }
        if (c >= 'a' && c <= 'f') {
            return c - 'a' + 10;
        }
        if (c >= 'A' && c <= 'F') {
            return c - 'A' + 10;
        }
        return -1;
    }

    bool hex4(char16_t &unit)
    {
        if (m_end - m_p < 4) {
            return false;
        }
        unsigned v = 0;
        for (int i = 0; i < 4; ++i) {
            const int d = hexDigit(m_p[i]);
            if (d < 0) {
                return false;
            }
            v = v * 16 + unsigned(d);
        }
        m_p += 4;
        unit = char16_t(v);
        return true;
    }

    // One UTF-8 sequence starting at m_p (a lead byte >= 0x80), strictly validated: no overlong
    // forms, no encoded surrogates, nothing above U+10FFFF.
    bool utf8Sequence(char16_t *&dst)
    {
        const auto *s = reinterpret_cast<const unsigned char *>(m_p);
        const std::ptrdiff_t left = m_end - m_p;
        const unsigned char c = s[0];
        char32_t cp;
        int n;
        if (c >= 0xC2 && c <= 0xDF) {
            n = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            n = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (left < n) {
            return false;
        }
        for (int i = 1; i < n; ++i) {
            if ((s[i] & 0xC0) != 0x80) {
                return false;
            }
            cp = (cp << 6) | (s[i] & 0x3F);
        }
        if ((n == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF))) {
            return false;
        }
        m_p += n;
        if (cp >= 0x10000) {
            *dst++ = char16_t(0xD800 + ((cp - 0x10000) >> 10));
            *dst++ = char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            *dst++ = char16_t(cp);
        }
        return true;
    }

    bool escape(char16_t *&dst)
    {
        ++m_p; // backslash
        if (m_p >= m_end) {
            return false;
        }
        const char c = *m_p++;
        switch (c) {
        case '"':
        case '\\':
        case '/':
            *dst++ = char16_t(c);
            return true;
        case 'b':
            *dst++ = u'\b';
            return true;
        case 'f':
            *dst++ = u'\f';
            return true;
        case 'n':
            *dst++ = u'\n';
            return true;
        case 'r':
            *dst++ = u'\r';
            return true;
        case 't':
            *dst++ = u'\t';
            return true;
        case 'u': {
            // A lone surrogate is kept as the code unit it names; QString holds UTF-16 anyway.
            char16_t unit;
            if (!hex4(unit)) {
                return false;
            }
            *dst++ = unit;
            return true;
        }
        default:
            return false;
        }
    }

    bool string(QString &out)
    {
        ++m_p; // opening quote
        const char *start = m_p;
        // Fast path: plain ASCII without escapes, the bulk of keys and short values.
        while (m_p < m_end) {
            const auto c = static_cast<unsigned char>(*m_p);
            if (c == '"') {
                out = QString::fromLatin1(start, m_p - start);
                ++m_p;
                return true;
            }
            if (c == '\\' || c >= 0x80) {
                break;
            }
            ++m_p;
        }
        if (m_p >= m_end) {
            return false;
        }
        // Slow path: find the closing quote first, so the result is sized once; every UTF-8
        // sequence and escape yields at most as many UTF-16 units as it has bytes.
        const char *q = m_p;
        while (q < m_end) {
            if (*q == '"') {
                break;
            }
            if (*q == '\\' && m_end - q > 1) {
                ++q;
            }
            ++q;
        }
        if (q >= m_end) {
            return false;
        }
        out.resize(q - start);
        char16_t *const base = reinterpret_cast<char16_t *>(out.data());
        char16_t *dst = base;
        for (const char *a = start; a < m_p; ++a) {
            *dst++ = char16_t(static_cast<unsigned char>(*a));
        }
        while (m_p < q) {
            const auto c = static_cast<unsigned char>(*m_p);
            if (c < 0x80) {
                if (c == '\\') {
                    if (!escape(dst)) {
                        return false;
                    }
                } else {
                    *dst++ = c;
                    ++m_p;
                }
            } else if (!utf8Sequence(dst)) {
                return false;
            }
        }
        if (m_p != q) {
            return false; // an escape or a sequence ran over the closing quote
        }
        ++m_p;
        out.truncate(dst - base);
        return true;
    }
};

void newline(QByteArray &out, int indent)
{
    out.append("\r\n", 2);
    out.append(QByteArray(indent * 2, ' '));
}

void writeString(QByteArray &out, const QString &text)
{
    out.append('"');
    const QByteArray utf8 = text.toUtf8();
    for (const char c : utf8) {
        switch (c) {
        case '"':
            out.append("\\\"", 2);
            break;
        case '\\':
            out.append("\\\\", 2);
            break;
        case '\b':
            out.append("\\b", 2);
            break;
        case '\t':
            out.append("\\t", 2);
            break;
        case '\n':
            out.append("\\n", 2);
            break;
        case '\f':
            out.append("\\f", 2);
            break;
        case '\r':
            out.append("\\r", 2);
            break;
        default:
            out.append(c);
        }
    }
    out.append('"');
}

void write(QByteArray &out, const Value &value, int indent)
{
    switch (value.type()) {
    case Value::Type::String:
        writeString(out, value.text());
        return;
    case Value::Type::Array: {
        out.append('[');
        const auto &elements = value.elements();
        for (qsizetype i = 0; i < elements.size(); ++i) {
            newline(out, indent + 1);
            write(out, elements[i], indent + 1);
            if (i + 1 < elements.size()) {
                out.append(',');
            }
        }
        newline(out, indent);
        out.append(']');
        return;
    }
    case Value::Type::Object: {
        out.append('{');
        const auto &members = value.members();
        for (qsizetype i = 0; i < members.size(); ++i) {
            newline(out, indent + 1);
            writeString(out, members[i].first);
            out.append(": ", 2);
            write(out, members[i].second, indent + 1);
            if (i + 1 < members.size()) {
                out.append(',');
            }
        }
        newline(out, indent);
        out.append('}');
        return;
    }
    default:
        out.append(value.text().toUtf8());
    }
}

} // namespace

std::optional<Value> parse(QByteArrayView utf8)
{
    return Parser(utf8.data(), utf8.data() + utf8.size()).document();
}

std::optional<Value> parse(QStringView text)
{
    return parse(QByteArrayView(text.toUtf8()));
}

QByteArray format(const Value &value)
{
    QByteArray out;
    write(out, value, 0);
    return out;
}

} // namespace json

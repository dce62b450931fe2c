// The JSON reader and writer. Reading is a single forward pass over UTF-8 bytes that checks the
// whole document and notes each value as one or two 32-bit words in blocks (no copying as it grows);
// the texts stay in the document and are decoded when asked for. Writing gives the data files' own
// pretty-printed layout.
#include "config/json.h"

#include "platform/hugepages.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

namespace json {

namespace {

// A word: the kind in the top three bits, and below them the offset of a number's or a string's first
// byte in the text, or the count of an array's elements or an object's members. An array or an object
// has a second word: the index of the word after its last part.
enum Kind : quint32
{
    KNull,
    KFalse,
    KTrue,
    KNumber,
    KString,
    KArray,
    KObject
};
constexpr int KindShift = 29;
constexpr quint32 PayloadMask = (quint32(1) << KindShift) - 1;
constexpr qsizetype LargestText = qsizetype(PayloadMask); // 512 MB less one byte

constexpr Value::Type TypeOfKind[] = {Value::Type::Null,   Value::Type::False, Value::Type::True,  Value::Type::Number,
                                      Value::Type::String, Value::Type::Array, Value::Type::Object};

// Words in blocks of fixed size: growing never copies, so the peak is the words themselves.
class Words
{
public:
    static constexpr int BlockShift = 12;
    static constexpr quint32 BlockSize = quint32(1) << BlockShift;

    quint32 size() const { return m_size; }
    quint32 operator[](quint32 index) const { return m_blocks[index >> BlockShift][index & (BlockSize - 1)]; }
    void set(quint32 index, quint32 word) { m_blocks[index >> BlockShift][index & (BlockSize - 1)] = word; }
    void push(quint32 word)
    {
        if ((m_size & (BlockSize - 1)) == 0) {
            m_blocks.push_back(std::make_unique_for_overwrite<quint32[]>(BlockSize));
        }
        m_blocks.back()[m_size & (BlockSize - 1)] = word;
        ++m_size;
    }

private:
    std::vector<std::unique_ptr<quint32[]>> m_blocks;
    quint32 m_size = 0;
};

} // namespace

struct Value::Document
{
    QByteArray text;
    Words words;

    Kind kind(quint32 node) const { return Kind(words[node] >> KindShift); }
    quint32 payload(quint32 node) const { return words[node] & PayloadMask; }
    quint32 next(quint32 node) const
    {
        const Kind k = kind(node);
        return k == KArray || k == KObject ? words[node + 1] : node + 1;
    }
    static quint32 firstPart(quint32 node) { return node + 2; }
};

namespace {

using Document = Value::Document;

// Deep enough for any real document; shallow enough that the recursive descent stays far from the
// end of a thread's stack.
constexpr int MaxDepth = 512;

int hexDigit(char c)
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

bool hex4(const char *&p, const char *end, char16_t &unit)
{
    if (end - p < 4) {
        return false;
    }
    unsigned v = 0;
    for (int i = 0; i < 4; ++i) {
        const int d = hexDigit(p[i]);
        if (d < 0) {
            return false;
        }
        v = v * 16 + unsigned(d);
    }
    p += 4;
    unit = char16_t(v);
    return true;
}

// One UTF-8 sequence starting at p (a lead byte >= 0x80), strictly validated: no overlong forms, no
// encoded surrogates, nothing above U+10FFFF. Writes its UTF-16 units when dst is given.
bool utf8Sequence(const char *&p, const char *end, char16_t **dst)
{
    const auto *s = reinterpret_cast<const unsigned char *>(p);
    const std::ptrdiff_t left = end - p;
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
    p += n;
    if (dst != nullptr) {
        if (cp >= 0x10000) {
            *(*dst)++ = char16_t(0xD800 + ((cp - 0x10000) >> 10));
            *(*dst)++ = char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            *(*dst)++ = char16_t(cp);
        }
    }
    return true;
}

// One escape after its backslash; writes its unit when dst is given.
bool escape(const char *&p, const char *end, char16_t **dst)
{
    if (p >= end) {
        return false;
    }
    const char c = *p++;
    char16_t unit;
    switch (c) {
    case '"':
    case '\\':
    case '/':
        unit = char16_t(c);
        break;
    case 'b':
        unit = u'\b';
        break;
    case 'f':
        unit = u'\f';
        break;
    case 'n':
        unit = u'\n';
        break;
    case 'r':
        unit = u'\r';
        break;
    case 't':
        unit = u'\t';
        break;
    case 'u':
        // A lone surrogate is kept as the code unit it names; QString holds UTF-16 anyway.
        if (!hex4(p, end, unit)) {
            return false;
        }
        break;
    default:
        return false;
    }
    if (dst != nullptr) {
        *(*dst)++ = unit;
    }
    return true;
}

// The first byte at or after p that is a quote, a backslash or part of a multi-byte sequence (end
// when there is none); eight bytes at a time, since answers carry texts of many megabytes.
const char *skipPlainBytes(const char *p, const char *end)
{
    constexpr quint64 Ones = 0x0101010101010101;
    constexpr quint64 Highs = 0x8080808080808080;
    const auto hasZeroByte = [](quint64 x) { return (x - Ones) & ~x & Highs; };
    while (end - p >= 8) {
        quint64 word;
        std::memcpy(&word, p, 8);
        const quint64 special = (hasZeroByte(word ^ (Ones * '"')) | hasZeroByte(word ^ (Ones * '\\')) | word) & Highs;
        if (special != 0) {
            // The lowest marked byte is exact (a false mark can only follow a true one); its place in
            // the word is its place in memory on a little-endian machine.
            if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
                return p + (std::countr_zero(special) >> 3);
            }
            break;
        }
        p += 8;
    }
    while (p < end && *p != '"' && *p != '\\' && static_cast<unsigned char>(*p) < 0x80) {
        ++p;
    }
    return p;
}

// The plain ASCII bytes from..to as UTF-16 units at dst; returns the end of what was written. Eight at
// a time: each byte widened to its unit within two words (the bytes' order in a word is that of a
// little-endian machine).
char16_t *widenPlain(const char *from, const char *to, char16_t *dst)
{
    for (; Q_BYTE_ORDER == Q_LITTLE_ENDIAN && to - from >= 8; from += 8, dst += 8) {
        quint64 bytes;
        std::memcpy(&bytes, from, 8);
        const auto widen = [](quint64 four) {
            four = (four | (four << 16)) & 0x0000FFFF0000FFFF;
            return (four | (four << 8)) & 0x00FF00FF00FF00FF;
        };
        const quint64 units[2] = {widen(bytes & 0xFFFFFFFF), widen(bytes >> 32)};
        std::memcpy(dst, units, sizeof units);
    }
    while (from < to) {
        *dst++ = static_cast<unsigned char>(*from++);
    }
    return dst;
}

// Called while a long string is decoded with the bytes that have been read since the last call.
using ReadBytes = void (*)(const char *from, const char *to);
constexpr qsizetype ReadStep = qsizetype(4) << 20;

// The string whose opening quote is at quote, already checked by the reader; read, when given, hears
// of its bytes every few megabytes as they are read.
QString decodeString(const char *quote, const char *end, ReadBytes read = nullptr)
{
    const char *const start = quote + 1;
    const char *p = skipPlainBytes(start, end);
    // Fast path: plain ASCII without escapes, the bulk of keys and short values.
    if (p < end && *p == '"' && (read == nullptr || p - start < ReadStep)) {
        return QString::fromLatin1(start, p - start);
    }
    // Find the closing quote first, so the result is sized once; every UTF-8 sequence and escape
    // yields at most as many UTF-16 units as it has bytes.
    const char *q = p;
    while (q < end && *q != '"') {
        q = *q == '\\' ? q + std::min<qsizetype>(2, end - q) : skipPlainBytes(q + 1, end);
    }
    QString out(q - start, Qt::Uninitialized);
    auto *const base = reinterpret_cast<char16_t *>(out.data());
    adviseHugePages(base, size_t(q - start) * sizeof(char16_t));
    char16_t *dst = base;
    const char *plain = start; // plain ASCII from here up to p
    const char *reported = start;
    const auto report = [&](const char *readUpTo) {
        if (read != nullptr && readUpTo - reported >= ReadStep) {
            read(reported, readUpTo);
            reported = readUpTo;
        }
    };
    while (true) {
        // For a reader that hears of the bytes read, a long run of plain letters goes a step at a time.
        while (plain < p) {
            const char *upTo = read != nullptr ? std::min(p, plain + ReadStep) : p;
            dst = widenPlain(plain, upTo, dst);
            plain = upTo;
            report(plain);
        }
        if (p >= q) {
            break;
        }
        if (*p == '\\') {
            ++p;
            escape(p, q, &dst);
        } else if (!utf8Sequence(p, q, &dst)) {
            ++p; // cannot happen in a checked document
        }
        plain = p;
        report(plain);
        p = skipPlainBytes(p, q);
    }
    out.truncate(dst - base);
    return out;
}

// Whether the string at quote is exactly name, without decoding it when it is plain ASCII.
bool stringEquals(const char *quote, const char *end, QStringView name)
{
    const char *p = quote + 1;
    qsizetype i = 0;
    while (p < end) {
        const auto c = static_cast<unsigned char>(*p);
        if (c == '"') {
            return i == name.size();
        }
        if (c == '\\' || c >= 0x80) {
            return decodeString(quote, end) == name;
        }
        if (i >= name.size() || name[i].unicode() != char16_t(c)) {
            return false;
        }
        ++i;
        ++p;
    }
    return false;
}

qsizetype numberLength(const char *start, const char *end)
{
    const char *p = start;
    while (p < end && ((*p >= '0' && *p <= '9') || *p == '-' || *p == '+' || *p == '.' || *p == 'e' || *p == 'E')) {
        ++p;
    }
    return p - start;
}

class Parser
{
public:
    Parser(const char *begin, const char *end, Words &words) : m_begin(begin), m_p(begin), m_end(end), m_words(words) {}

    bool document()
    {
        if (m_end - m_p >= 3 && std::memcmp(m_p, "\xEF\xBB\xBF", 3) == 0) {
            m_p += 3;
        }
        if (!value(0)) {
            return false;
        }
        skipBlanks();
        return m_p == m_end;
    }

private:
    const char *m_begin;
    const char *m_p;
    const char *m_end;
    Words &m_words;

    void push(Kind kind, quint32 payload) { m_words.push(quint32(kind) << KindShift | payload); }
    quint32 offset() const { return quint32(m_p - m_begin); }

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

    bool value(int depth)
    {
        skipBlanks();
        if (m_p >= m_end) {
            return false;
        }
        switch (*m_p) {
        case '{':
            return object(depth + 1);
        case '[':
            return array(depth + 1);
        case '"':
            push(KString, offset());
            return string();
        case 't':
            push(KTrue, 0);
            return literal("true", 4);
        case 'f':
            push(KFalse, 0);
            return literal("false", 5);
        case 'n':
            push(KNull, 0);
            return literal("null", 4);
        default:
            push(KNumber, offset());
            return number();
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

    bool number()
    {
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
        return true;
    }

    // The two words of an array or an object, filled in once its parts are known.
    quint32 openContainer()
    {
        const quint32 at = m_words.size();
        m_words.push(0);
        m_words.push(0);
        return at;
    }
    void closeContainer(quint32 at, Kind kind, quint32 count)
    {
        m_words.set(at, quint32(kind) << KindShift | count);
        m_words.set(at + 1, m_words.size());
    }

    bool array(int depth)
    {
        if (depth > MaxDepth) {
            return false;
        }
        ++m_p; // '['
        const quint32 at = openContainer();
        quint32 count = 0;
        skipBlanks();
        if (m_p < m_end && *m_p == ']') {
            ++m_p;
            closeContainer(at, KArray, 0);
            return true;
        }
        for (;;) {
            if (!value(depth)) {
                return false;
            }
            ++count;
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
            closeContainer(at, KArray, count);
            return true;
        }
    }

    bool object(int depth)
    {
        if (depth > MaxDepth) {
            return false;
        }
        ++m_p; // '{'
        const quint32 at = openContainer();
        quint32 count = 0;
        skipBlanks();
        if (m_p < m_end && *m_p == '}') {
            ++m_p;
            closeContainer(at, KObject, 0);
            return true;
        }
        for (;;) {
            skipBlanks();
            if (m_p >= m_end || *m_p != '"') {
                return false;
            }
            push(KString, offset());
            if (!string()) {
                return false;
            }
            skipBlanks();
            if (m_p >= m_end || *m_p != ':') {
                return false;
            }
            ++m_p;
            if (!value(depth)) {
                return false;
            }
            ++count;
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
            closeContainer(at, KObject, count);
            return true;
        }
    }

    // Checks the string at m_p (its opening quote) and moves past its closing quote.
    bool string()
    {
        ++m_p; // opening quote
        while (m_p < m_end) {
            m_p = skipPlainBytes(m_p, m_end);
            if (m_p == m_end) {
                break;
            }
            const auto c = static_cast<unsigned char>(*m_p);
            if (c == '"') {
                ++m_p;
                return true;
            }
            if (c == '\\') {
                ++m_p;
                if (!escape(m_p, m_end, nullptr)) {
                    return false;
                }
            } else if (c < 0x80) {
                ++m_p;
            } else if (!utf8Sequence(m_p, m_end, nullptr)) {
                return false;
            }
        }
        return false;
    }
};

} // namespace

Value::Value(std::shared_ptr<const Document> document, quint32 node)
    : m_type(TypeOfKind[document->kind(node)]), m_document(std::move(document)), m_node(node)
{
}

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

Value::Type Value::type() const
{
    return m_type;
}

qsizetype Value::textPosition() const
{
    return parsed() && m_type == Type::String ? qsizetype(m_document->payload(m_node)) : -1;
}

QString takeLongText(QByteArray &utf8, qsizetype quote)
{
    const char *const end = utf8.constData() + utf8.size();
    if (!utf8.isDetached()) {
        return decodeString(utf8.constData() + quote, end); // shared with others: nothing is given back
    }
    char *const data = utf8.data();
    return decodeString(data + quote, data + utf8.size(), [](const char *from, const char *to) {
        releasePages(const_cast<char *>(from), size_t(to - from)); // the caller's own bytes
    });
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
        if (parsed()) {
            const char *start = m_document->text.constData() + m_document->payload(m_node);
            const char *end = m_document->text.constData() + m_document->text.size();
            return QString::fromLatin1(start, numberLength(start, end));
        }
        return m_text;
    case Type::String:
        if (parsed()) {
            return decodeString(m_document->text.constData() + m_document->payload(m_node),
                                m_document->text.constData() + m_document->text.size());
        }
        return m_text;
    case Type::Array:
    case Type::Object:
        break;
    }
    return {};
}

const Value &Value::keep(quint32 node) const
{
    if (!m_kept) {
        m_kept = std::make_shared<std::deque<Value>>();
    }
    for (const Value &kept : *m_kept) {
        if (kept.m_node == node) {
            return kept;
        }
    }
    m_kept->push_back(Value(m_document, node));
    return m_kept->back();
}

namespace {

constexpr quint64 NamesKnown = 1; // the lowest bit says the others were set

// The bit of a member name of that length and first and last character (all below 0x80).
quint64 nameBit(qsizetype length, char16_t first, char16_t last)
{
    return quint64(1) << (1 + (quint64(length) * 7 + first * 3 + last) % 63);
}

constexpr quint32 NamesDiffer = quint32(1) << 31; // in Value::m_cursor

// The bits of every member name of the parsed object at node; all bits when a name is escaped or not
// ASCII, so that nothing is told from them. differ is set when no two names share a bit, so that no
// name is there twice.
quint64 nameBits(const Value::Document &doc, quint32 node, bool &differ)
{
    quint64 bits = NamesKnown;
    differ = true;
    const char *text = doc.text.constData();
    const char *end = text + doc.text.size();
    const quint32 stop = doc.next(node);
    for (quint32 key = Value::Document::firstPart(node); key < stop; key = doc.next(key + 1)) {
        const char *start = text + doc.payload(key) + 1;
        const char *p = start;
        while (p < end && *p != '"' && *p != '\\' && static_cast<unsigned char>(*p) < 0x80) {
            ++p;
        }
        if (p >= end || *p != '"') {
            differ = false;
            return ~quint64(0);
        }
        const qsizetype length = p - start;
        const quint64 bit = length == 0 ? nameBit(0, 0, 0) : nameBit(length, char16_t(start[0]), char16_t(p[-1]));
        differ = differ && (bits & bit) == 0;
        bits |= bit;
    }
    return bits;
}

// Whether bits allow an object to have this name.
bool mayHaveName(quint64 bits, QStringView name)
{
    if (name.isEmpty()) {
        return bits & nameBit(0, 0, 0);
    }
    const char16_t first = name.front().unicode(), last = name.back().unicode();
    if (first >= 0x80 || last >= 0x80) {
        return true;
    }
    return bits & nameBit(name.size(), first, last);
}

} // namespace

quint32 Value::memberNode(QStringView name) const
{
    const Document &doc = *m_document;
    if (m_names == 0) {
        bool differ = false;
        m_names = nameBits(doc, m_node, differ);
        m_cursor = differ ? NamesDiffer : 0;
    }
    if (!mayHaveName(m_names, name)) {
        return 0;
    }
    const char *text = doc.text.constData();
    const char *end = text + doc.text.size();
    const quint32 first = Document::firstPart(m_node);
    const quint32 stop = doc.next(m_node);
    if (first >= stop) {
        return 0;
    }
    // With no name there twice, the look may start anywhere and go round; else it starts at the first.
    const quint32 from = (m_cursor & NamesDiffer) != 0 && (m_cursor & ~NamesDiffer) != 0 ? m_cursor & ~NamesDiffer : first;
    for (quint32 key = from;;) {
        const quint32 value = key + 1;
        if (stringEquals(text + doc.payload(key), end, name)) {
            if ((m_cursor & NamesDiffer) != 0) {
                const quint32 after = doc.next(value);
                m_cursor = NamesDiffer | (after < stop ? after : 0);
            }
            return value;
        }
        key = doc.next(value);
        if (key >= stop) {
            key = first;
        }
        if (key == from) {
            return 0; // a member's value is never the document's first word
        }
    }
}

const Value *Value::member(QStringView name) const
{
    if (m_type != Type::Object) {
        return nullptr;
    }
    if (!parsed()) {
        for (const Member &m : m_members) {
            if (m.first == name) {
                return &m.second;
            }
        }
        return nullptr;
    }
    const quint32 node = memberNode(name);
    return node == 0 ? nullptr : &keep(node);
}

std::optional<Value::Type> Value::memberText(QStringView name, QString &text) const
{
    if (m_type != Type::Object) {
        return std::nullopt;
    }
    if (!parsed()) {
        const Value *v = member(name);
        if (v == nullptr) {
            return std::nullopt;
        }
        if (v->isString() || v->isNumber()) {
            text = v->text();
        }
        return v->type();
    }
    const quint32 node = memberNode(name);
    if (node == 0) {
        return std::nullopt;
    }
    const Document &doc = *m_document;
    const Type type = TypeOfKind[doc.kind(node)];
    const char *start = doc.text.constData() + doc.payload(node);
    const char *end = doc.text.constData() + doc.text.size();
    if (type == Type::String) {
        text = decodeString(start, end);
    } else if (type == Type::Number) {
        text = QString::fromLatin1(start, numberLength(start, end));
    }
    return type;
}

Elements Value::elements() const
{
    return Elements(this);
}

Members Value::members() const
{
    return Members(this);
}

void Value::makeOwn()
{
    if (!parsed()) {
        return;
    }
    Value own;
    own.m_type = m_type;
    if (m_type == Type::Array) {
        for (const Value &element : elements()) {
            Value copy = element;
            copy.makeOwn();
            own.m_elements.append(std::move(copy));
        }
    } else if (m_type == Type::Object) {
        for (Member member : members()) {
            member.second.makeOwn();
            own.m_members.append(std::move(member));
        }
    } else {
        own.m_text = text();
    }
    *this = std::move(own);
}

void Value::append(Value element)
{
    makeOwn();
    m_elements.append(std::move(element));
}

void Value::insert(QString name, Value value)
{
    makeOwn();
    m_members.append(Member(std::move(name), std::move(value)));
}

qsizetype Elements::size() const
{
    const Value &v = *m_owner;
    if (v.m_type != Value::Type::Array) {
        return 0;
    }
    return v.parsed() ? qsizetype(v.m_document->payload(v.m_node)) : v.m_elements.size();
}

const Value &Elements::at(qsizetype index) const
{
    const Value &v = *m_owner;
    if (!v.parsed()) {
        return v.m_elements.at(index);
    }
    Q_ASSERT(index >= 0 && index < size());
    quint32 node = Document::firstPart(v.m_node);
    for (qsizetype i = 0; i < index; ++i) {
        node = v.m_document->next(node);
    }
    return v.keep(node);
}

Elements::const_iterator Elements::begin() const
{
    const Value &v = *m_owner;
    if (v.m_type != Value::Type::Array) {
        return end();
    }
    return const_iterator(m_owner, v.parsed() ? Document::firstPart(v.m_node) : 0);
}

Elements::const_iterator Elements::end() const
{
    const Value &v = *m_owner;
    if (v.m_type != Value::Type::Array) {
        return const_iterator(m_owner, 0);
    }
    return const_iterator(m_owner, v.parsed() ? v.m_document->next(v.m_node) : quint32(v.m_elements.size()));
}

Value Elements::const_iterator::operator*() const
{
    if (m_owner->parsed()) {
        return Value(m_owner->m_document, m_position);
    }
    return m_owner->m_elements.at(m_position);
}

Elements::const_iterator &Elements::const_iterator::operator++()
{
    m_position = m_owner->parsed() ? m_owner->m_document->next(m_position) : m_position + 1;
    return *this;
}

qsizetype Members::size() const
{
    const Value &v = *m_owner;
    if (v.m_type != Value::Type::Object) {
        return 0;
    }
    return v.parsed() ? qsizetype(v.m_document->payload(v.m_node)) : v.m_members.size();
}

Members::const_iterator Members::begin() const
{
    const Value &v = *m_owner;
    if (v.m_type != Value::Type::Object) {
        return end();
    }
    return const_iterator(m_owner, v.parsed() ? Value::Document::firstPart(v.m_node) : 0);
}

Members::const_iterator Members::end() const
{
    const Value &v = *m_owner;
    if (v.m_type != Value::Type::Object) {
        return const_iterator(m_owner, 0);
    }
    return const_iterator(m_owner, v.parsed() ? v.m_document->next(v.m_node) : quint32(v.m_members.size()));
}

Value::Member Members::const_iterator::operator*() const
{
    if (m_owner->parsed()) {
        const Value::Document &doc = *m_owner->m_document;
        return Value::Member(
            decodeString(doc.text.constData() + doc.payload(m_position), doc.text.constData() + doc.text.size()),
            Value(m_owner->m_document, m_position + 1));
    }
    return m_owner->m_members.at(m_position);
}

Members::const_iterator &Members::const_iterator::operator++()
{
    m_position = m_owner->parsed() ? m_owner->m_document->next(m_position + 1) : m_position + 1;
    return *this;
}

namespace {

void newline(QByteArray &out, int indent)
{
    out.append("\r\n", 2);
    out.append(qsizetype(indent) * 2, ' ');
}

// The escape of one of the seven characters the data files escape, or nullptr for any other byte.
const char *escapeOf(char c)
{
    switch (c) {
    case '"':
        return "\\\"";
    case '\\':
        return "\\\\";
    case '\b':
        return "\\b";
    case '\t':
        return "\\t";
    case '\n':
        return "\\n";
    case '\f':
        return "\\f";
    case '\r':
        return "\\r";
    default:
        return nullptr;
    }
}

void writeString(QByteArray &out, const QString &text)
{
    out.append('"');
    const QByteArray utf8 = text.toUtf8();
    // The runs between escapes are copied whole.
    const char *run = utf8.constData();
    const char *const end = run + utf8.size();
    for (const char *p = run; p != end; ++p) {
        if (const char *escape = escapeOf(*p)) {
            out.append(run, p - run);
            out.append(escape, 2);
            run = p + 1;
        }
    }
    out.append(run, end - run);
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
        bool first = true;
        for (const Value &element : value.elements()) {
            if (!first) {
                out.append(',');
            }
            first = false;
            newline(out, indent + 1);
            write(out, element, indent + 1);
        }
        newline(out, indent);
        out.append(']');
        return;
    }
    case Value::Type::Object: {
        out.append('{');
        bool first = true;
        for (const Value::Member &member : value.members()) {
            if (!first) {
                out.append(',');
            }
            first = false;
            newline(out, indent + 1);
            writeString(out, member.first);
            out.append(": ", 2);
            write(out, member.second, indent + 1);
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

std::optional<Value> parse(const QByteArray &utf8)
{
    if (utf8.size() > LargestText) {
        return std::nullopt;
    }
    auto document = std::make_shared<Value::Document>();
    document->text = utf8; // shared, not copied
    // The text keeps its bytes in place for as long as the document lives.
    const char *begin = document->text.constData();
    if (!Parser(begin, begin + document->text.size(), document->words).document()) {
        return std::nullopt;
    }
    return Value(std::shared_ptr<const Value::Document>(std::move(document)), 0);
}

std::optional<Value> parse(QByteArrayView utf8)
{
    return parse(utf8.toByteArray());
}

std::optional<Value> parse(QStringView text)
{
    return parse(text.toUtf8());
}

QByteArray format(const Value &value)
{
    QByteArray out;
    write(out, value, 0);
    return out;
}

void appendFormatted(QByteArray &out, const Value &value, int indent)
{
    write(out, value, indent);
}

} // namespace json

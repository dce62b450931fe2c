// Charset decoding of answers through iconv; UTF-8 answers pass through without conversion.
#include "ai/charset.h"

#include "base/error.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <QList>

namespace {

constexpr char ReplacementCharacter[] = "\xEF\xBF\xBD";
constexpr qsizetype ReplacementSize = 3;

// Lets through printable ASCII without spaces, 0x21 to 0x7E. A NUL inside the name would end the C
// string early, and bytes from 0x80 up fail whether char is signed or not.
bool isPlainName(QByteArrayView name)
{
    for (const char c : name) {
        if (c <= ' ' || c > '~') {
            return false;
        }
    }
    return !name.isEmpty();
}

// Owns one iconv handle. When the constructor throws, no destructor runs, so iconv_close meets
// only an open handle; a copy would close it twice.
class Converter final
{
public:
    explicit Converter(const QByteArray &charset)
        : m_handle(isPlainName(charset) ? iconv_open("UTF-8", charset.constData()) : invalid())
    {
        if (m_handle == invalid()) {
            throw AppError(
                QStringLiteral("The answer's charset \"%1\" is not known").arg(QString::fromLatin1(charset)));
        }
    }
    ~Converter() { iconv_close(m_handle); }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;

    QByteArray convert(QByteArrayView bytes)
    {
        QByteArray out;
        // A first guess: 100 bytes of input get 166. The extra 16 keep the size above zero, as
        // doubling zero would never make room.
        out.resize(bytes.size() + bytes.size() / 2 + 16);
        auto *in = const_cast<char *>(bytes.data());
        auto inLeft = size_t(bytes.size());
        qsizetype written = 0;
        while (inLeft > 0) {
            // Taken anew each round because a resize may move the buffer. iconv advances in and
            // inLeft itself, so a retry resumes where it stopped.
            char *outPtr = out.data() + written;
            auto outLeft = size_t(out.size() - written);
            const size_t result = iconv(m_handle, &in, &inLeft, &outPtr, &outLeft);
            written = outPtr - out.data();
            if (result != size_t(-1)) {
                break;
            }
            if (errno == E2BIG) {
                out.resize(out.size() * 2);
            } else if (errno == EILSEQ || errno == EINVAL) {
                // An unreadable or cut-off sequence: one replacement character, then go on after it.
                out.resize(qMax(out.size(), written + ReplacementSize + 16));
                std::memcpy(out.data() + written, ReplacementCharacter, ReplacementSize);
                written += ReplacementSize;
                // Only one byte is skipped, so a longer bad sequence can leave several replacement
                // characters.
                ++in;
                --inLeft;
                // Returns to the initial shift state, so the bytes after the gap are not read in a
                // state left from before it.
                iconv(m_handle, nullptr, nullptr, nullptr, nullptr);
            } else {
                throw AppError(QStringLiteral("The answer could not be decoded"));
            }
        }
        out.resize(written);
        return out;
    }

private:
    static iconv_t invalid() { return reinterpret_cast<iconv_t>(-1); }

    iconv_t m_handle;
};

} // namespace

QByteArray charsetOf(QByteArrayView contentType)
{
    const QList<QByteArray> parts = contentType.toByteArray().split(';');
    // Part 0 is the media type. In text/html; Charset="ISO-8859-1" part 1 yields ISO-8859-1. The
    // first charset parameter decides, even with an empty value.
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray part = parts.at(i).trimmed();
        const qsizetype equals = part.indexOf('=');
        if (equals < 0 || part.left(equals).trimmed().compare("charset", Qt::CaseInsensitive) != 0) {
            continue;
        }
        QByteArray value = part.mid(equals + 1).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"')) {
            value = value.mid(1, value.size() - 2).trimmed();
        }
        return value;
    }
    return {};
}

QByteArray answerAsUtf8(const QByteArray &bytes, QByteArrayView contentType)
{
    const QByteArray charset = charsetOf(contentType);
    if (charset.isEmpty() || charset.compare("utf-8", Qt::CaseInsensitive) == 0) {
        // Valid input is returned sharing its buffer; otherwise the round trip through UTF-16 puts
        // in the replacement characters.
        if (QByteArrayView(bytes).isValidUtf8()) {
            return bytes;
        }
        return QString::fromUtf8(bytes).toUtf8();
    }
    Converter converter(charset);
    return converter.convert(bytes);
}

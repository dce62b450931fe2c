// Request composition. The base64 of an input file is written chunk by chunk into the body's own
// buffer, sized once up front, so a large input costs the body and one read buffer, nothing more.
#include "ai/requestbody.h"

#include "base/error.h"

#include <QFile>
#include <QFileInfo>

#include <memory>
#include <vector>

namespace {

constexpr qint64 ReadChunk = qint64(3) * 1024 * 1024; // a multiple of 3: only the last chunk is padded
constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

qint64 base64Size(qint64 bytes)
{
    return (bytes + 2) / 3 * 4;
}

void encodeBase64(const unsigned char *in, qint64 size, char *out)
{
    qint64 i = 0;
    for (; i + 3 <= size; i += 3) {
        const unsigned triple = unsigned(in[i]) << 16 | unsigned(in[i + 1]) << 8 | unsigned(in[i + 2]);
        *out++ = Alphabet[triple >> 18];
        *out++ = Alphabet[(triple >> 12) & 63];
        *out++ = Alphabet[(triple >> 6) & 63];
        *out++ = Alphabet[triple & 63];
    }
    if (i < size) {
        const bool two = i + 1 < size;
        const unsigned triple = unsigned(in[i]) << 16 | (two ? unsigned(in[i + 1]) << 8 : 0U);
        *out++ = Alphabet[triple >> 18];
        *out++ = Alphabet[(triple >> 12) & 63];
        *out++ = two ? Alphabet[(triple >> 6) & 63] : '=';
        *out++ = '=';
    }
}

[[noreturn]] void cannotRead(const QString &path, const QFile &file)
{
    throw AppError(QStringLiteral("Cannot read the input file \"%1\": %2").arg(path, file.errorString()));
}

void openForReading(QFile &file, const QString &path)
{
    // A named pipe would block the run until something writes to it, and a device such as /dev/zero
    // never ends: only regular files are read.
    if (!QFileInfo(path).isFile()) {
        throw AppError(QStringLiteral("Cannot read the input file \"%1\": it is not a regular file").arg(path));
    }
    if (!file.open(QIODevice::ReadOnly)) {
        cannotRead(path, file);
    }
}

// Appends the base64 of everything left in the file to out.
void appendBase64(QByteArray &out, QFile &file, const QString &path)
{
    // Sized by the file's length, rounded up to whole groups of three bytes: a file that grows while
    // it is read still gets its padding only at the very end.
    // A file that tells no size (those under /proc) is read in blocks of 64 KB.
    const qint64 wanted = (qMax<qint64>(file.size(), 64 * 1024) + 2) / 3 * 3;
    QByteArray chunk(qsizetype(qMin<qint64>(ReadChunk, wanted)), Qt::Uninitialized);
    for (;;) {
        qint64 filled = 0;
        while (filled < chunk.size()) {
            const qint64 got = file.read(chunk.data() + filled, chunk.size() - filled);
            if (got < 0) {
                cannotRead(path, file);
            }
            if (got == 0) {
                break;
            }
            filled += got;
        }
        if (filled > 0) {
            const qsizetype at = out.size();
            out.resize(at + qsizetype(base64Size(filled)));
            encodeBase64(reinterpret_cast<const unsigned char *>(chunk.constData()), filled, out.data() + at);
        }
        if (filled < chunk.size()) {
            return;
        }
    }
}

void appendText(QByteArray &out, const QString &text)
{
    out.append(text.toUtf8());
}

// The one place where a text becomes the inside of a JSON string of the body.
QString JsonEscape(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size() + text.size() / 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case 8:
            escaped += QLatin1StringView("\\b");
            break;
        case 9:
            escaped += QLatin1StringView("\\t");
            break;
        case 10:
            escaped += QLatin1StringView("\\n");
            break;
        case 12:
            escaped += QLatin1StringView("\\f");
            break;
        case 13:
            escaped += QLatin1StringView("\\r");
            break;
        case u'"':
            escaped += QLatin1StringView("\\\"");
            break;
        case u'\\':
            escaped += QLatin1StringView("\\\\");
            break;
        default:
            if (c.unicode() < 0x20) {
                // A raw control character makes the whole body invalid JSON.
                escaped += QLatin1StringView("\\u00");
                escaped += QLatin1Char("0123456789abcdef"[c.unicode() >> 4]);
                escaped += QLatin1Char("0123456789abcdef"[c.unicode() & 15]);
            } else {
                escaped += c;
            }
        }
    }
    return escaped;
}

void appendJsonString(QByteArray &out, const QString &text)
{
    appendText(out, JsonEscape(text));
}

// One input of the request, with its file open when it is a local one.
struct OpenInput
{
    PromptInput input;
    std::unique_ptr<QFile> file;
    InputLabel label;
};

// One input's part of the user message; a file is encoded in place.
void appendInputPart(QByteArray &out, ApiDialect dialect, OpenInput &part)
{
    const PromptInput &input = part.input;
    const InputLabel &label = part.label;
    const bool web = input.kind == PromptInput::Kind::WebAddress;
    const bool responses = dialect == ApiDialect::OpenAIResponses;
    const bool audio = !web && label.kind == InputLabel::Kind::Audio;       // only ever on the chat form
    const bool document = !web && label.kind == InputLabel::Kind::Document; // only on Responses and Anthropic
    if (responses && document) {
        out.append(R"({"type":"input_file", "filename":")");
        appendJsonString(out, QFileInfo(input.value).fileName());
        out.append(R"(", "file_data":"data:application/pdf;base64,)");
    } else if (responses) {
        out.append(R"({"type":"input_image", "image_url":")");
        if (!web) {
            out.append("data:");
            out.append(label.mediaType);
            out.append(";base64,");
        }
    } else if (dialect == ApiDialect::AnthropicMessages) {
        // Anthropic refuses "image_url" blocks; its own image block carries the URL or the data.
        if (web) {
            out.append(R"({"type":"image", "source":{"type":"url", "url":")");
        } else {
            out.append(document ? R"({"type":"document", "source":{"type":"base64", "media_type":")"
                                : R"({"type":"image", "source":{"type":"base64", "media_type":")");
            out.append(label.mediaType);
            out.append(R"(", "data":")");
        }
    } else if (audio) {
        out.append(R"({"type":"input_audio", "input_audio":{"data":")");
    } else {
        out.append(R"({"type":"image_url", "image_url":{"url":")");
        if (!web) {
            out.append("data:");
            out.append(label.mediaType);
            out.append(";base64,");
        }
    }
    if (web) {
        appendJsonString(out, input.value);
    } else {
        appendBase64(out, *part.file, input.value);
    }
    if (audio) {
        out.append(R"(", "format":")");
        out.append(label.audioFormat);
        out.append(R"("}})");
        return;
    }
    out.append(responses ? R"("})" : R"("}})");
}

// The user message of the request: the prompt, then each input in order.
void appendUserMessage(QByteArray &out, ApiDialect dialect, const QString &prompt, std::vector<OpenInput> &inputs)
{
    if (inputs.empty()) {
        out.append(R"({"role": "user", "content": ")");
        appendJsonString(out, prompt);
        out.append(R"("})");
        return;
    }
    out.append(dialect == ApiDialect::OpenAIResponses ? R"({"role":"user", "content":[{"type":"input_text", "text":")"
                                                      : R"({"role":"user", "content":[{"type":"text", "text":")");
    appendJsonString(out, prompt);
    out.append(R"("})");
    for (OpenInput &input : inputs) {
        out.append(", ");
        appendInputPart(out, dialect, input);
    }
    out.append("]}");
}

// How each protocol asks for an answer that follows a JSON Schema: Responses "text.format", the chat form
// (Chat Completions, the Gemini route) "response_format", Anthropic "output_config.format".
void appendAnswerFormat(QByteArray &out, ApiDialect dialect, const QByteArray &schema, bool strict)
{
    const QByteArray strictness = strict ? QByteArray(R"(, "strict": true)") : QByteArray(R"(, "strict": false)");
    if (dialect == ApiDialect::OpenAIResponses) {
        out.append(R"(, "text": {"format": {"type": "json_schema", "name": "answer", "schema": )");
        out.append(schema);
        out.append(strictness);
        out.append("}}");
    } else if (dialect == ApiDialect::AnthropicMessages) {
        out.append(R"(, "output_config": {"format": {"type": "json_schema", "schema": )");
        out.append(schema);
        out.append("}}");
    } else {
        out.append(R"(, "response_format": {"type": "json_schema", "json_schema": {"name": "answer", "schema": )");
        out.append(schema);
        out.append(strictness);
        out.append("}}");
    }
}

} // namespace

QString FileToBase64(const QString &path)
{
    QFile file(path);
    openForReading(file, path);
    QByteArray encoded;
    encoded.reserve(qsizetype(base64Size(file.size())));
    appendBase64(encoded, file, path);
    return QString::fromLatin1(encoded);
}

PromptInput resolveInput(const QString &input)
{
    if (asciiLower(input).startsWith(QLatin1StringView("http"))) {
        return {PromptInput::Kind::WebAddress, input};
    }
    const QFileInfo info(input);
    if (!input.isEmpty() && info.exists() && !info.isDir()) {
        return {PromptInput::Kind::LocalFile, input};
    }
    return {};
}

QLatin1StringView imageMediaType(QByteArrayView leadingBytes)
{
    if (leadingBytes.startsWith("\x89PNG\r\n\x1a\n")) {
        return QLatin1StringView("image/png");
    }
    if (leadingBytes.startsWith("\xFF\xD8\xFF")) {
        return QLatin1StringView("image/jpeg");
    }
    if (leadingBytes.startsWith("GIF87a") || leadingBytes.startsWith("GIF89a")) {
        return QLatin1StringView("image/gif");
    }
    if (leadingBytes.size() >= 12 && leadingBytes.startsWith("RIFF") && leadingBytes.sliced(8, 4) == "WEBP") {
        return QLatin1StringView("image/webp");
    }
    return {};
}

QLatin1StringView audioFormat(QByteArrayView leadingBytes)
{
    if (leadingBytes.size() >= 12 && leadingBytes.startsWith("RIFF") && leadingBytes.sliced(8, 4) == "WAVE") {
        return QLatin1StringView("wav");
    }
    if (leadingBytes.startsWith("ID3") ||
        (leadingBytes.size() >= 2 && uchar(leadingBytes[0]) == 0xFF && (uchar(leadingBytes[1]) & 0xE0) == 0xE0)) {
        return QLatin1StringView("mp3");
    }
    return {};
}

InputLabel labelInputFile(ApiDialect dialect, QByteArrayView leadingBytes, const QString &path)
{
    InputLabel label;
    label.mediaType = imageMediaType(leadingBytes);
    if (!label.mediaType.isEmpty()) {
        return label;
    }
    if (leadingBytes.startsWith("%PDF-")) {
        if (isChatForm(dialect)) {
            throw AppError(QStringLiteral("%1 takes no PDF: the PDF file \"%2\" can go to a model whose API is OpenAI "
                                          "Responses or Anthropic Messages")
                               .arg(dialectName(dialect), path));
        }
        label.kind = InputLabel::Kind::Document;
        label.mediaType = QLatin1StringView("application/pdf");
        return label;
    }
    label.audioFormat = audioFormat(leadingBytes);
    if (label.audioFormat.isEmpty()) {
        throw AppError(QStringLiteral("The input file \"%1\" is not an image or audio file the service takes "
                                      "(PNG, JPEG, GIF, WebP, WAV or MP3)")
                           .arg(path));
    }
    if (!isChatForm(dialect)) {
        throw AppError(QStringLiteral("%1 takes no audio: the audio file \"%2\" can go to a model whose API is "
                                      "OpenAI Chat Completions or Gemini (OpenAI-compatible)")
                           .arg(dialectName(dialect), path));
    }
    label.kind = InputLabel::Kind::Audio;
    return label;
}

QByteArray composeRequestBody(const PromptRequest &request)
{
    const ApiDialect dialect = dialectFor(request.api, request.apiUrl);
    const QString &model = request.model;
    const QString &system = request.system;
    // Every input is opened and labelled before anything is written: one that the dialect cannot take
    // fails the run before it is sent, naming that input.
    std::vector<OpenInput> inputs;
    qint64 inputsSize = 0;
    QStringList given{request.input};
    given += request.moreInputs;
    for (const QString &value : std::as_const(given)) {
        OpenInput open{resolveInput(value), nullptr, {}};
        if (open.input.kind == PromptInput::Kind::None) {
            continue;
        }
        if (open.input.kind == PromptInput::Kind::LocalFile) {
            open.file = std::make_unique<QFile>(open.input.value);
            openForReading(*open.file, open.input.value);
            inputsSize += base64Size(open.file->size()) + 3 * open.input.value.size();
            open.label = labelInputFile(dialect, open.file->peek(InputLabelBytes), open.input.value);
        } else {
            inputsSize += 3 * open.input.value.size();
        }
        inputs.push_back(std::move(open));
    }

    const bool withTemperature = !omitsTemperature(dialect, model);
    QByteArray body;
    body.reserve(qsizetype(inputsSize) + 64 * qsizetype(inputs.size()) +
                 3 * (model.size() + request.tokenLimit.size() + request.temperature.size() + request.prompt.size() +
                      system.size()) + request.schema.size() +
                 256);
    body.append(R"({"model": ")");
    appendJsonString(body, model);
    body.append(R"(", ")");
    body.append(TokensKey(dialect, model));
    body.append(R"(": )");
    appendText(body, request.tokenLimit);
    if (withTemperature) {
        body.append(R"(, "temperature": )");
        appendText(body, forcesDefaultTemperature(dialect, model) ? QStringLiteral("1") : request.temperature);
    }
    // Every chat-completions dialect takes the instructions as a first message of its own.
    const bool chatMessages = dialect != ApiDialect::OpenAIResponses && dialect != ApiDialect::AnthropicMessages;
    if (!system.isEmpty() && !chatMessages) {
        body.append(dialect == ApiDialect::OpenAIResponses ? R"(, "instructions": ")" : R"(, "system": ")");
        appendJsonString(body, system);
        body.append("\"");
    }
    body.append(dialect == ApiDialect::OpenAIResponses ? R"(, "input": [)" : R"(, "messages": [)");
    if (!system.isEmpty() && chatMessages) {
        body.append(R"({"role": "system", "content": ")");
        appendJsonString(body, system);
        body.append(R"("}, )");
    }
    appendUserMessage(body, dialect, request.prompt, inputs);
    body.append("]");
    if (!request.schema.isEmpty()) {
        appendAnswerFormat(body, dialect, request.schema, request.schemaStrict);
    }
    if (request.stream) {
        // The chat form reports usage in a stream only when asked to (the Gemini route too).
        body.append(isChatForm(dialect)
                        ? R"(, "stream": true, "stream_options": {"include_usage": true})"
                        : R"(, "stream": true)");
    }
    body.append("}");
    return body;
}

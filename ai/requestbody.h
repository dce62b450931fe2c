// Composing the one JSON request of a run by plain concatenation, straight into UTF-8 bytes, with the
// escaping of every text it puts into a JSON string; and FileToBase64.
#pragma once

#include "ai/dialect.h"
#include "ai/promptrequest.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QLatin1StringView>
#include <QString>

// The whole file in standard base64 on one line. Throws AppError when the file cannot be read.
QString FileToBase64(const QString &path);

// The image/audio input of a run after the file test: a web address (any letter case of "http" at
// its start), an existing local file, or nothing.
struct PromptInput
{
    enum class Kind
    {
        None,
        WebAddress,
        LocalFile
    };
    Kind kind = Kind::None;
    QString value; // the address as given, or the file path
};
PromptInput resolveInput(const QString &input);

// The media type of an image judged by its first bytes (PNG, JPEG, GIF, WebP); empty for anything else.
QLatin1StringView imageMediaType(QByteArrayView leadingBytes);

// "wav" or "mp3" for an audio file judged by its first bytes (RIFF/WAVE, an ID3 tag or an MPEG frame
// header); empty for anything else.
QLatin1StringView audioFormat(QByteArrayView leadingBytes);

// What a local input file is sent as: the one place that decides it, by the file's first bytes and by
// what the dialect takes. An image (PNG, JPEG, GIF, WebP) goes as its own media type on every dialect;
// a WAV or MP3 file as an "input_audio" part on the chat form (Chat Completions, the Gemini route); a
// PDF as a document on Responses and Anthropic.
// Throws AppError, before anything is sent, for audio or a PDF on a dialect that takes none (naming the
// ones that do) and for a file of any other kind.
struct InputLabel
{
    enum class Kind
    {
        Image,
        Audio,
        Document // a PDF: an "input_file" on Responses, a "document" block on Anthropic
    };
    Kind kind = Kind::Image;
    QLatin1StringView mediaType;   // an image's or a document's: "image/jpeg", "application/pdf"
    QLatin1StringView audioFormat; // audio's: "wav" or "mp3"
};
inline constexpr qsizetype InputLabelBytes = 12; // how many leading bytes labelInputFile looks at
InputLabel labelInputFile(ApiDialect dialect, QByteArrayView leadingBytes, const QString &path);

// The request body of request, in the dialect that request.api and request.apiUrl choose. The model,
// prompt and system texts and a web address are escaped here, as the user wrote them: backspace, tab,
// line feed, form feed and carriage return in their short forms, every other character below U+0020 as
// \u00XX, quotation mark and backslash; every other character is copied as it is (a lone surrogate
// becomes "?"). (The data files keep their own rule.) Token limit and temperature go in as bare numbers,
// as written. A local file is read and base64-encoded straight into the body; a file that cannot be read
// throws AppError. request.stream asks for the answer as server-sent events, in the dialect's own way,
// with a member after the message array. Non-empty system instructions go where the dialect takes them:
// "instructions" (Responses), "system" (Anthropic) or a first message with the role "system" (chat
// completions).
// Every input (request.input, then request.moreInputs in order) is a part of the user message after the
// prompt; a local file is labelled by labelInputFile. A schema (request.schema) goes where the dialect asks for
// structured answers: "text.format" (Responses), "output_config.format" (Anthropic) or "response_format"
// (the chat form).
QByteArray composeRequestBody(const PromptRequest &request);

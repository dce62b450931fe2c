// The call itself. The body lives only inside this function and is handed to the client without a
// copy, so a large input file is held once, as base64.
#include "ai/sendprompt.h"

#include "ai/dialect.h"
#include "ai/eventstream.h"
#include "ai/httpclient.h"
#include "ai/requestbody.h"
#include "base/error.h"

#include <limits>

namespace {

class AnswerStream final : public StreamReceiver
{
public:
    explicit AnswerStream(StreamedAnswer &answer)
        : m_answer(answer), m_reader([this](const ServerEvent &event) { m_answer.onEvent(event); })
    {
    }

    void receive(QByteArrayView bytes) override
    {
        m_started = true;
        m_reader.feed(bytes);
        m_answer.flushProgress();
    }
    qint64 signsOfLife() const override { return m_reader.signsOfLife(); }

    void end()
    {
        m_reader.finish();
        m_answer.connectionEnded();
        m_answer.flushProgress();
    }
    bool started() const { return m_started; }

private:
    StreamedAnswer &m_answer;
    EventStreamReader m_reader;
    bool m_started = false;
};

TOpenAIResponse streamPrompt(const HttpClient &client, const QString &endpoint, const QByteArray &body,
                             ApiDialect dialect, const QString &model, const PromptOptions &options)
{
    StreamedAnswer answer(dialect, model, options.progress);
    AnswerStream stream(answer);
    const auto keepPartial = [&] {
        if (options.partialText != nullptr && answer.characters() > 0) {
            *options.partialText = answer.partialText();
        }
    };
    HttpResponse response;
    try {
        response = client.postStream(endpoint, body, stream);
    } catch (const AppError &error) {
        if (!stream.started()) {
            throw;
        }
        keepPartial();
        throw AppError(QStringLiteral("The answer stream broke off after %1 characters: %2")
                           .arg(answer.characters())
                           .arg(error.message()));
    }
    if (!response.streamed) {
        // The server answered in one piece after all: an error answer, say, whose status and
        // Retry-After decide whether the run is tried again.
        TOpenAIResponse result = interpretAnswer(dialect, model, response);
        result.HttpStatus = response.status;
        result.RetryAfter = QString::fromLatin1(response.retryAfter);
        return result;
    }
    stream.end();
    if (answer.failed()) {
        // An error event: the status was 200, so nothing here calls for another attempt.
        keepPartial();
        return answer.take();
    }
    if (!answer.complete()) {
        keepPartial();
        throw AppError(QStringLiteral("The answer stream ended before the answer did, after %1 characters")
                           .arg(answer.characters()));
    }
    return answer.take();
}

} // namespace

int secondsToMilliseconds(int seconds)
{
    const qint64 milliseconds = qint64(seconds) * 1000;
    return int(qBound(qint64(std::numeric_limits<int>::min()), milliseconds, qint64(std::numeric_limits<int>::max())));
}

TOpenAIResponse SendPrompt(const PromptRequest &request, const PromptOptions &options)
{
    TOpenAIResponse result;
    result.FStatus = RunStatus::Working;

    const ApiDialect dialect = dialectFor(request.api, request.apiUrl);
    const QString endpoint = request.apiUrl + endpointPath(dialect);
    HttpResponse answer;
    {
        const QByteArray body = composeRequestBody(request);
        HttpClient client;
        client.setConnectionTimeout(secondsToMilliseconds(request.connectionTimeout));
        client.setResponseTimeout(secondsToMilliseconds(request.responseTimeout));
        client.setTotalTimeout(secondsToMilliseconds(request.totalTimeout));
        setServiceHeaders(client, dialect, request.apiKey);
        if (request.stream) {
            return streamPrompt(client, endpoint, body, dialect, request.model, options);
        }
        answer = client.post(endpoint, body);
    }
    // Taken before the answer's body is handed over to be read.
    const int status = answer.status;
    const QString retryAfter = QString::fromLatin1(answer.retryAfter);
    result = interpretAnswer(dialect, request.model, std::move(answer));
    result.HttpStatus = status;
    result.RetryAfter = retryAfter;
    return result;
}

// The call itself. The body lives only inside this function and is handed to the client without a
// copy, so a large input file is held once, as base64.
#include "ai/sendprompt.h"

#include "ai/dialect.h"
#include "ai/httpclient.h"
#include "ai/requestbody.h"

#include <limits>

int secondsToMilliseconds(int seconds)
{
    const qint64 milliseconds = qint64(seconds) * 1000;
    return int(qBound(qint64(std::numeric_limits<int>::min()), milliseconds, qint64(std::numeric_limits<int>::max())));
}

TOpenAIResponse SendPrompt(const QString &apiUrl, const QString &apiKey, const QString &model,
                           const QString &tokenLimit, const QString &temperature, const QString &prompt,
                           const QString &input, int connectionTimeout, int responseTimeout, int totalTimeout)
{
    TOpenAIResponse result;
    result.FStatus = QStringLiteral("Working");

    const PromptInput resolved = resolveInput(input);
    const ApiDialect dialect = dialectForUrl(apiUrl);
    const QString endpoint = apiUrl + endpointPath(dialect);
    HttpResponse answer;
    {
        const QByteArray body = composeRequestBody(dialect, model, tokenLimit, temperature, prompt, resolved);
        HttpClient client;
        client.setConnectionTimeout(secondsToMilliseconds(connectionTimeout));
        client.setResponseTimeout(secondsToMilliseconds(responseTimeout));
        client.setTotalTimeout(secondsToMilliseconds(totalTimeout));
        setServiceHeaders(client, dialect, apiKey);
        answer = client.post(endpoint, body);
    }
    result = interpretAnswer(dialect, model, answer);
    result.HttpStatus = answer.status;
    result.RetryAfter = QString::fromLatin1(answer.retryAfter);
    return result;
}

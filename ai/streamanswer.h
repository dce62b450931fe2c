// Putting an answer together from the events of a stream, in each dialect's own event format:
// the text from its deltas, the token counts from its usage events, its end from its last event,
// and a service error sent in the middle of the stream.
#pragma once

#include "ai/answerend.h"
#include "ai/dialect.h"
#include "ai/eventstream.h"
#include "ai/response.h"
#include "config/json.h"

#include <functional>
#include <QByteArray>
#include <QString>
#include <QStringView>

// Called with the text of each piece read (one or more deltas) and the characters received in all.
using StreamProgress = std::function<void(QStringView text, qsizetype totalCharacters)>;

class StreamedAnswer final
{
public:
    StreamedAnswer(ApiDialect dialect, QString model, StreamProgress progress);

    void onEvent(const ServerEvent &event);
    // After each piece of bytes: hands the text gathered since the last call to the progress callback.
    void flushProgress();

    // The dialect's last event arrived (or, for chat completions, the end of a choice and then the
    // end of the connection, as servers that leave out "[DONE]" do).
    bool complete() const { return m_complete || (m_finishSeen && m_ended); }
    void connectionEnded() { m_ended = true; }
    // The service sent an error event (its data is the error answer), or said that the answer failed.
    bool failed() const { return !m_error.isEmpty() || m_end.failed; }

    qsizetype characters() const { return m_characters; }
    // The text received so far, for a stream that ended early.
    QString partialText() const { return QString::fromUtf8(m_text); }

    // "Finished" with the text (trimmed, as an unstreamed answer's) and the counts, or "Failed" with
    // the error event's data; then judged by the same rule as a whole answer (settleAnswer), which
    // throws AppError for an answer without text that is cut off or holds only tool calls or
    // reasoning. The gathered text is handed over, not copied.
    TOpenAIResponse take();

private:
    void append(const QString &delta);
    void responsesEvent(const json::Value &data);
    void chatEvent(const json::Value &data);
    void anthropicEvent(const json::Value &data);

    ApiDialect m_dialect;
    QString m_model;
    StreamProgress m_progress;
    QByteArray m_text; // UTF-8: half the memory of the text as characters
    QString m_pending; // text not yet handed to the progress callback
    qsizetype m_characters = 0;
    TOpenAIResponse m_counts;
    AnswerEnd m_end; // how the answer ended, gathered from the events
    QString m_error;
    const QByteArray *m_eventData = nullptr; // the raw data of the event being read: an error answer as sent
    bool m_complete = false;
    bool m_finishSeen = false;
    bool m_ended = false;
};

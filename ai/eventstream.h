// Reading server-sent events (the text/event-stream format) from pieces of bytes as they arrive:
// lines end in CR LF, LF or CR, even when a piece ends between the two; "data" lines of one event
// are joined with line feeds; comment lines (":" first, the keep-alives) count as signs of life
// but carry nothing; "id" and "retry" are read past. One event, and one line of it, is bounded: a
// stream that never ends its line cannot take all memory.
#pragma once

#include <functional>
#include <QByteArray>
#include <QByteArrayView>

struct ServerEvent
{
    QByteArray name; // the "event" field; empty when the event named none
    QByteArray data;
};

class EventStreamReader final
{
public:
    using Handler = std::function<void(const ServerEvent &event)>;
    // An event can hold a whole answer (a service's closing event repeats it), so it may be as large as
    // an answer may be.
    static constexpr qint64 DefaultEventLimit = qint64(256) * 1024 * 1024;
    explicit EventStreamReader(Handler handler, qint64 eventLimit = DefaultEventLimit)
        : m_handler(std::move(handler)), m_eventLimit(eventLimit)
    {
    }

    // Reads a piece; every event it completes goes to the handler before this returns. Throws AppError
    // when a line or an event grows past the limit.
    void feed(QByteArrayView bytes);
    // The stream has ended: an event still waiting for its blank line is delivered all the same.
    void finish();

    // Events and comment lines read so far.
    qint64 signsOfLife() const { return m_signsOfLife; }

private:
    void line(QByteArrayView text);
    void dispatch();
    void checkSize(qint64 bytes) const;

    Handler m_handler;
    qint64 m_eventLimit;
    QByteArray m_partialLine;
    ServerEvent m_event;
    bool m_hasData = false;
    bool m_afterCarriageReturn = false; // a CR ended the last line: a LF at the start of the next piece belongs to it
    bool m_started = false;             // a byte-order mark is skipped at the very start only
    qint64 m_signsOfLife = 0;
};

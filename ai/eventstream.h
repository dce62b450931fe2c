// Reading server-sent events (the text/event-stream format) from pieces of bytes as they arrive:
// lines end in CR LF, LF or CR, even when a piece ends between the two; "data" lines of one event
// are joined with line feeds; comment lines (":" first, the keep-alives) count as signs of life
// but carry nothing; "id" and "retry" are read past.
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
    explicit EventStreamReader(Handler handler) : m_handler(std::move(handler)) {}

    // Reads a piece; every event it completes goes to the handler before this returns.
    void feed(QByteArrayView bytes);
    // The stream has ended: an event still waiting for its blank line is delivered all the same.
    void finish();

    // Events and comment lines read so far.
    qint64 signsOfLife() const { return m_signsOfLife; }

private:
    void line(QByteArrayView text);
    void dispatch();

    Handler m_handler;
    QByteArray m_partialLine;
    ServerEvent m_event;
    bool m_hasData = false;
    bool m_afterCarriageReturn = false; // a CR ended the last line: a LF at the start of the next piece belongs to it
    bool m_started = false;             // a byte-order mark is skipped at the very start only
    qint64 m_signsOfLife = 0;
};

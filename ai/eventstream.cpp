/*
 * Cuts arriving bytes into lines and gathers their fields into one pending event, which a blank
 * line or the end of the stream hands to the handler. An unfinished tail waits in m_partialLine
 * for the next piece. finish must follow the last piece, or that tail and an event without its
 * blank line stay undelivered.
 */
#include "ai/eventstream.h"

#include "base/error.h"

void EventStreamReader::feed(QByteArrayView bytes)
{
    if (!m_started && !bytes.isEmpty()) {
        // The mark may itself arrive split; wait until three bytes are there to judge.
        m_partialLine.append(bytes.data(), bytes.size());
        // EF BB alone may still become the mark and is held; a first byte such as 'd' cannot begin
        // it and is read at once.
        if (m_partialLine.size() < 3 && QByteArrayView("\xEF\xBB\xBF").startsWith(m_partialLine)) {
            return;
        }
        m_started = true;
        QByteArray start = std::move(m_partialLine);
        m_partialLine.clear();
        if (start.startsWith("\xEF\xBB\xBF")) {
            start.remove(0, 3);
        }
        feed(start);
        return;
    }
    qsizetype from = 0;
    // Counted as a line end of its own, this LF would make an empty line and dispatch the event
    // early.
    if (m_afterCarriageReturn && !bytes.isEmpty() && bytes.front() == '\n') {
        from = 1;
    }
    m_afterCarriageReturn = false;
    for (qsizetype i = from; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c != '\n' && c != '\r') {
            continue;
        }
        const QByteArrayView piece = bytes.sliced(from, i - from);
        if (m_partialLine.isEmpty()) {
            line(piece);
        } else {
            // The line began in an earlier piece: "da" and then "ta: x\n" are joined to "data: x"
            // before parsing.
            checkSize(m_partialLine.size() + piece.size());
            m_partialLine.append(piece.data(), piece.size());
            const QByteArray whole = std::move(m_partialLine);
            m_partialLine.clear();
            line(whole);
        }
        if (c == '\r') {
            if (i + 1 < bytes.size()) {
                if (bytes[i + 1] == '\n') {
                    ++i;
                }
            } else {
                m_afterCarriageReturn = true;
            }
        }
        from = i + 1;
    }
    if (from < bytes.size()) {
        checkSize(m_partialLine.size() + (bytes.size() - from));
        m_partialLine.append(bytes.data() + from, bytes.size() - from);
    }
}

void EventStreamReader::checkSize(qint64 bytes) const
{
    if (bytes > m_eventLimit) {
        constexpr qint64 Megabyte = qint64(1024) * 1024;
        const QString size = m_eventLimit % Megabyte == 0 ? QStringLiteral("%1 MB").arg(m_eventLimit / Megabyte)
                                                          : QStringLiteral("%1 bytes").arg(m_eventLimit);
        throw AppError(
            QStringLiteral("An event of the answer stream is larger than %1; the stream was not read to its end")
                .arg(size));
    }
}

void EventStreamReader::finish()
{
    if (!m_partialLine.isEmpty()) {
        const QByteArray last = std::move(m_partialLine);
        m_partialLine.clear();
        line(last);
    }
    dispatch();
}

void EventStreamReader::line(QByteArrayView text)
{
    if (text.isEmpty()) {
        dispatch();
        return;
    }
    if (text.front() == ':') {
        ++m_signsOfLife;
        return;
    }
    const qsizetype colon = text.indexOf(':');
    const QByteArrayView field = colon < 0 ? text : text.first(colon);
    QByteArrayView value = colon < 0 ? QByteArrayView() : text.sliced(colon + 1);
    // Only one space is dropped; further ones belong to the value.
    if (value.startsWith(' ')) {
        value = value.sliced(1);
    }
    if (field == "data") {
        // The 1 stands for a joining line feed, counted even for the first line: with a limit of
        // 10, a first value of 10 bytes throws.
        checkSize(m_event.data.size() + value.size() + 1);
        if (m_hasData) {
            m_event.data.append('\n');
        }
        m_event.data.append(value.data(), value.size());
        m_hasData = true;
    } else if (field == "event") {
        m_event.name = value.toByteArray();
    }
}

void EventStreamReader::dispatch()
{
    if (m_hasData) {
        ++m_signsOfLife;
        // The pending event is emptied before the handler runs, so an exception from it leaves no
        // old data behind.
        const ServerEvent event = std::move(m_event);
        m_event = {};
        m_hasData = false;
        m_handler(event);
        return;
    }
    // A name without data is dropped, so it cannot attach to the next event.
    m_event = {};
}

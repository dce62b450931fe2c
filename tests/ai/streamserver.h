// A loopback server that answers every request with a stream of server-sent events written piece by
// piece, with pauses between the pieces (so they reach the client in separate reads), and that can
// end the stream properly or cut the connection in the middle of it.
#pragma once

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <QString>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace testsupport {

// Runs a small HTTP server on a thread of its own, so that a test can see how a client copes with
// a reply arriving in pieces. A script says what to send: its pieces go out in order as HTTP
// chunks, and then the stream is either ended or broken off. Connections are served one at a time:
// read the request, record it, answer, close. The script is fixed before the thread starts and
// needs no lock, while the recorded requests are shared with the test's thread under a mutex.
struct StreamPiece
{
    std::string bytes;
    std::chrono::milliseconds pauseBefore{0};
};

struct StreamScript
{
    std::vector<StreamPiece> pieces;
    bool cutOff = false; // close the connection in the middle of a chunk instead of ending the stream
    int status = 200;
    std::string contentType = "text/event-stream";
};

class StreamServer final
{
public:
    explicit StreamServer(StreamScript script) : m_script(std::move(script))
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // Port 0 in the zeroed address lets the system pick a free port, and getsockname then
        // tells which. The port is set before the thread starts, so url() and port() need no lock.
        if (::bind(m_socket, reinterpret_cast<sockaddr *>(&address), length) == 0 && ::listen(m_socket, 8) == 0 &&
            ::getsockname(m_socket, reinterpret_cast<sockaddr *>(&address), &length) == 0) {
            m_port = ntohs(address.sin_port);
        }
        m_thread = std::thread([this] { serve(); });
    }
    ~StreamServer()
    {
        // The order matters: the flag ends the loop, join() waits for the thread, and the
        // descriptor is closed only when the thread can no longer use it. The wait can include the
        // rest of a scripted pause.
        m_stopping = true;
        ::shutdown(m_socket, SHUT_RDWR);
        m_thread.join();
        ::close(m_socket);
    }
    StreamServer(const StreamServer &) = delete;
    StreamServer &operator=(const StreamServer &) = delete;

    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    int port() const { return m_port; }

    // The requests' heads and bodies, in order.
    std::vector<std::string> bodies() const
    {
        const std::lock_guard lock(m_mutex);
        return m_bodies;
    }
    std::vector<std::string> heads() const
    {
        const std::lock_guard lock(m_mutex);
        return m_heads;
    }

private:
    void serve()
    {
        while (!m_stopping) {
            pollfd waiting{m_socket, POLLIN, 0};
            // The wait is cut into 100 ms turns so that m_stopping is looked at even when no
            // client comes.
            if (::poll(&waiting, 1, 100) <= 0) {
                continue;
            }
            const int connection = ::accept(m_socket, nullptr, nullptr);
            if (connection < 0) {
                return;
            }
            // Without this the system may hold back small writes and join them, and the pieces
            // would lose their separate arrival.
            const int on = 1;
            ::setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            // The request is recorded before a byte of the answer goes out, so a client that has
            // seen the answer can already find it in heads() and bodies().
            readRequest(connection);
            answer(connection);
            ::close(connection);
        }
    }

    void readRequest(int connection)
    {
        std::string received;
        char buffer[65536];
        size_t headEnd = std::string::npos;
        size_t bodyLength = 0;
        // Reads on until the head, its four-byte separator and the announced body are there: a
        // 120-byte head with Content-Length 30 needs 154 bytes. The search covers everything
        // received so far, so a separator split between two reads is still found.
        while (headEnd == std::string::npos || received.size() < headEnd + 4 + bodyLength) {
            const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
            if (got <= 0) {
                break;
            }
            received.append(buffer, size_t(got));
            if (headEnd == std::string::npos && (headEnd = received.find("\r\n\r\n")) != std::string::npos) {
                const std::string head = received.substr(0, headEnd);
                const size_t at = head.find("Content-Length: ");
                bodyLength = at == std::string::npos ? 0 : std::stoul(head.substr(at + 16));
            }
        }
        const std::lock_guard lock(m_mutex);
        // A connection that ends before its head is complete leaves no record, which keeps both
        // lists equally long.
        if (headEnd != std::string::npos) {
            m_heads.push_back(received.substr(0, headEnd));
            m_bodies.push_back(received.substr(headEnd + 4));
        }
    }

    static bool sendAll(int connection, const std::string &bytes)
    {
        // MSG_NOSIGNAL turns a write to a client that has hung up into an error instead of a
        // signal that would end the test program.
        return ::send(connection, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
    }

    static std::string hex(size_t value)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%zx", value);
        return text;
    }

    void answer(int connection)
    {
        std::string head = "HTTP/1.1 " + std::to_string(m_script.status) + " Status\r\nContent-Type: " +
                           m_script.contentType + "\r\nTransfer-Encoding: chunked\r\nCache-Control: no-cache\r\n\r\n";
        if (!sendAll(connection, head)) {
            return;
        }
        for (const StreamPiece &piece : m_script.pieces) {
            std::this_thread::sleep_for(piece.pauseBefore);
            // The chunk's length goes first in hexadecimal, so 26 bytes are announced as 1a. A
            // piece must not be empty, because a chunk of length 0 ends the stream.
            if (m_stopping || !sendAll(connection, hex(piece.bytes.size()) + "\r\n" + piece.bytes + "\r\n")) {
                return;
            }
        }
        if (m_script.cutOff) {
            // Hexadecimal 40 announces 64 bytes but 12 follow, so the client meets the closed
            // connection inside a chunk.
            sendAll(connection, "40\r\ndata: {\"half"); // a chunk that never ends
            return;
        }
        sendAll(connection, "0\r\n\r\n");
    }

    StreamScript m_script;
    int m_socket = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_heads;
    std::vector<std::string> m_bodies;
};

// Each event of a stream in a piece of its own, sent 5 ms apart.
inline StreamScript eventsApart(const std::vector<std::string> &events)
{
    StreamScript script;
    for (const std::string &event : events) {
        // The text is sent as it stands, so an event has to bring its own closing blank line.
        script.pieces.push_back({event, std::chrono::milliseconds(5)});
    }
    return script;
}

} // namespace testsupport

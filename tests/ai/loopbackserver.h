// Loopback servers for the service-client tests: a recording HTTP server with canned answers, a
// listener that accepts connections and never answers, and a port where nothing listens.
#pragma once

#include <arpa/inet.h>
#include <chrono>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <QString>
#include <string>
#include <strings.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace testsupport {

struct RecordedRequest
{
    std::string method;
    std::string path;
    std::vector<std::pair<std::string, std::string>> headers; // as received, in httplib's order
    std::string body;                                         // the exact bytes
    std::string target;                                       // the path with its query, as sent

    // The value of the header (name compared case-insensitively) and whether it was there at all.
    std::pair<bool, std::string> header(const std::string &name) const
    {
        for (const auto &[key, value] : headers) {
            if (strcasecmp(key.c_str(), name.c_str()) == 0) {
                return {true, value};
            }
        }
        return {false, {}};
    }
};

struct CannedReply
{
    int status = 200;
    std::string body;
    std::string contentType = "application/json"; // empty: no Content-Type header at all
    std::chrono::milliseconds delay{0};           // before the answer starts
    std::chrono::milliseconds trickle{0};         // when set, the body goes out one byte per interval
    std::vector<std::pair<std::string, std::string>> headers{}; // further answer headers
};

// Answers every GET and POST with the reply set for its path with query, or for its path, or the
// one set for all paths (404 otherwise), and records every request.
class LoopbackServer final
{
public:
    LoopbackServer();
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer &) = delete;
    LoopbackServer &operator=(const LoopbackServer &) = delete;

    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }
    int port() const;

    void reply(CannedReply reply);
    void reply(const std::string &path, CannedReply reply);

    // The first requests (of any path) get these replies in turn; later ones the replies set above.
    void replyFirst(std::vector<CannedReply> replies);

    std::vector<RecordedRequest> requests() const;
    RecordedRequest onlyRequest() const;

private:
    // The HTTP server itself (cpp-httplib), compiled once in the test-support library.
    struct Server;
    std::unique_ptr<Server> m_server;
};

// Takes one request on a bare socket and keeps its request line and header lines byte for byte
// (httplib drops empty header values and trims trailing blanks, which are part of what the client
// sends), then answers with a fixed body, bytes as given, after the extra header lines (each ended
// by CR LF). Also serves as an HTTP proxy that records whether it was asked at all.
class RawRecordingServer final
{
public:
    explicit RawRecordingServer(std::string answerBody, std::string extraAnswerHeaders = {})
        : m_answerBody(std::move(answerBody)), m_extraAnswerHeaders(std::move(extraAnswerHeaders))
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_socket, reinterpret_cast<sockaddr *>(&address), length) == 0 && ::listen(m_socket, 1) == 0 &&
            ::getsockname(m_socket, reinterpret_cast<sockaddr *>(&address), &length) == 0) {
            m_port = ntohs(address.sin_port);
        }
        m_thread = std::thread([this] { serveOne(); });
    }
    ~RawRecordingServer()
    {
        ::shutdown(m_socket, SHUT_RDWR); // wakes an accept that is still waiting
        m_thread.join();
        ::close(m_socket);
    }
    RawRecordingServer(const RawRecordingServer &) = delete;
    RawRecordingServer &operator=(const RawRecordingServer &) = delete;

    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }

    // The first line of the request ("POST /v1/responses HTTP/1.1"); empty when nothing came.
    std::string requestLine() const
    {
        const std::lock_guard lock(m_mutex);
        return m_head.substr(0, m_head.find("\r\n"));
    }

    // The header lines after the request line, as sent, without their CR LF.
    std::vector<std::string> headerLines() const
    {
        const std::lock_guard lock(m_mutex);
        std::vector<std::string> lines;
        size_t start = m_head.find("\r\n");
        while (start != std::string::npos) {
            const size_t end = m_head.find("\r\n", start + 2);
            if (end == std::string::npos || end == start + 2) {
                break;
            }
            lines.push_back(m_head.substr(start + 2, end - start - 2));
            start = end;
        }
        return lines;
    }

private:
    void serveOne()
    {
        const int connection = ::accept(m_socket, nullptr, nullptr);
        if (connection < 0) {
            return;
        }
        std::string received;
        char buffer[4096];
        size_t headEnd = std::string::npos;
        size_t bodyLength = 0;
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
        {
            const std::lock_guard lock(m_mutex);
            m_head = received.substr(0, headEnd == std::string::npos ? received.size() : headEnd + 2);
        }
        const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n" + m_extraAnswerHeaders +
                                   "Content-Length: " + std::to_string(m_answerBody.size()) +
                                   "\r\nConnection: close\r\n\r\n" + m_answerBody;
        ::send(connection, answer.data(), answer.size(), MSG_NOSIGNAL);
        ::close(connection);
    }

    std::string m_answerBody;
    std::string m_extraAnswerHeaders;
    int m_socket = -1;
    int m_port = 0;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::string m_head;
};

// A loopback socket in listening state that nobody accepts from: connections are made by the
// kernel, and no byte ever comes back.
class SilentListener final
{
public:
    SilentListener() : m_socket(::socket(AF_INET, SOCK_STREAM, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_socket, reinterpret_cast<sockaddr *>(&address), length) == 0 && ::listen(m_socket, 8) == 0 &&
            ::getsockname(m_socket, reinterpret_cast<sockaddr *>(&address), &length) == 0) {
            m_port = ntohs(address.sin_port);
        }
    }
    ~SilentListener() { ::close(m_socket); }
    SilentListener(const SilentListener &) = delete;
    SilentListener &operator=(const SilentListener &) = delete;

    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }

private:
    int m_socket;
    int m_port = 0;
};

// A loopback port where nothing listens: connecting to it is refused. The port stays bound (never
// listening) until the test program ends, so that no other test's server, started meanwhile on the
// same machine, can be handed it and answer in its place.
inline int closedLoopbackPort()
{
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(probe, reinterpret_cast<sockaddr *>(&address), length) == 0 &&
        ::getsockname(probe, reinterpret_cast<sockaddr *>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    if (port == 0) {
        ::close(probe);
    }
    return port;
}

} // namespace testsupport

// The recording HTTP server of tests/ai/loopbackserver.h, compiled once here rather than in every
// test file that starts one.
#include "tests/ai/loopbackserver.h"

#include <httplib.h>
#include <map>
#include <mutex>
#include <thread>

namespace testsupport {

struct LoopbackServer::Server
{
    // Answers every GET and POST with the reply set for its path with query, or for its path, or the
    // one set for all paths (404 otherwise), and records every request.
    void answer(const httplib::Request &request, httplib::Response &response)
    {
        CannedReply reply{404, "not found", "text/plain"};
        {
            // Guards recording and choosing only. The block ends before the delay below, so a slow
            // reply holds up neither other requests nor a test that calls requests(); reply is a
            // copy and needs no lock afterwards.
            const std::lock_guard lock(mutex);
            RecordedRequest recorded{request.method, request.path, {}, request.body, request.target};
            for (const auto &[name, value] : request.headers) {
                // httplib files the socket's addresses among the headers; they never crossed the wire.
                if (name != "REMOTE_ADDR" && name != "REMOTE_PORT" && name != "LOCAL_ADDR" && name != "LOCAL_PORT") {
                    recorded.headers.emplace_back(name, value);
                }
            }
            requests.push_back(std::move(recorded));
            // Replies queued by replyFirst go out first, one per request whatever its path: with
            // two queued, the third request is the first to be looked up in byPath. The target
            // with its query is tried before the bare path.
            if (firstUsed < first.size()) {
                reply = first[firstUsed++];
            } else if (const auto found = byPath.find(request.target); found != byPath.end()) {
                reply = found->second;
            } else if (const auto onPath = byPath.find(request.path); onPath != byPath.end()) {
                reply = onPath->second;
            } else if (hasDefault) {
                reply = fallback;
            }
        }
        std::this_thread::sleep_for(reply.delay);
        response.status = reply.status;
        for (const auto &[name, value] : reply.headers) {
            response.set_header(name, value);
        }
        // A trickled body goes out one byte at a time with a pause before each, so 5 bytes at 10
        // ms take at least 50 ms. The lambda owns its copies because httplib calls it after this
        // handler has returned.
        if (reply.trickle.count() > 0) {
            response.set_chunked_content_provider(
                reply.contentType, [body = reply.body, pause = reply.trickle](size_t offset, httplib::DataSink &sink) {
                    // offset counts the bytes already sent, so an empty body ends at the first
                    // call.
                    if (offset >= body.size()) {
                        sink.done();
                        return true;
                    }
                    std::this_thread::sleep_for(pause);
                    return sink.write(body.data() + offset, 1);
                });
            return;
        }
        if (!reply.contentType.empty()) {
            response.set_header("Content-Type", reply.contentType);
        }
        response.body = reply.body;
    }

    httplib::Server http;
    std::thread thread;
    int port = 0;
    mutable std::mutex mutex;
    std::vector<RecordedRequest> requests;
    std::map<std::string, CannedReply> byPath;
    CannedReply fallback;
    // Tells a fallback that was set from the one the server starts with; while false, an unmatched
    // path gets the 404.
    bool hasDefault = false;
    std::vector<CannedReply> first;
    size_t firstUsed = 0;
};

LoopbackServer::LoopbackServer() : m_server(std::make_unique<Server>())
{
    // The handlers and the thread keep this reference, which holds because the Server lives on the
    // heap until the destructor has joined the thread.
    Server &server = *m_server;
    const auto handle = [&server](const httplib::Request &request, httplib::Response &response) {
        server.answer(request, response);
    };
    server.http.Get(".*", handle);
    server.http.Post(".*", handle);
    server.port = server.http.bind_to_any_port("127.0.0.1");
    server.thread = std::thread([&server] { server.http.listen_after_bind(); });
    // Waits for the accept loop, because a stop() that came before it would stop nothing and leave
    // the destructor waiting in join().
    while (!server.http.is_running()) {
        std::this_thread::yield();
    }
}

LoopbackServer::~LoopbackServer()
{
    // Stopping makes listen_after_bind return; join() would wait for ever without it.
    m_server->http.stop();
    m_server->thread.join();
}

int LoopbackServer::port() const
{
    return m_server->port;
}

void LoopbackServer::reply(CannedReply reply)
{
    const std::lock_guard lock(m_server->mutex);
    m_server->fallback = std::move(reply);
    m_server->hasDefault = true;
}

void LoopbackServer::reply(const std::string &path, CannedReply reply)
{
    const std::lock_guard lock(m_server->mutex);
    m_server->byPath[path] = std::move(reply);
}

void LoopbackServer::replyFirst(std::vector<CannedReply> replies)
{
    const std::lock_guard lock(m_server->mutex);
    m_server->first = std::move(replies);
    m_server->firstUsed = 0;
}

std::vector<RecordedRequest> LoopbackServer::requests() const
{
    const std::lock_guard lock(m_server->mutex);
    // A copy made under the lock, so the caller can go through it while requests still arrive.
    return m_server->requests;
}

RecordedRequest LoopbackServer::onlyRequest() const
{
    const std::vector<RecordedRequest> all = requests();
    return all.size() == 1 ? all.front() : RecordedRequest{};
}

} // namespace testsupport

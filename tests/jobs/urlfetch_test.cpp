// The "[URL=" download against loopback servers: what is asked for, compressed answers, redirects,
// error pages, silence and the environment's proxy.
#include "base/error.h"
#include "jobs/promptsource.h"
#include "tests/ai/loopbackserver.h"
#include "tests/support/testsupport.h"

#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <httplib.h>
#include <QElapsedTimer>
#include <zlib.h>

namespace {

using namespace std::chrono_literals;

// Packs the whole text with one deflate call into a complete gzip stream that can serve as a
// response body. The buffer is large enough from the start, so no loop over partial output is
// needed.
std::string gzip(const std::string &text)
{
    z_stream stream{};
    // 15 is the largest window size; the added 16 makes zlib write a gzip header and trailer
    // instead of its own, to match the Content-Encoding the handlers announce.
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // deflateBound depends on the settings made by deflateInit2, so it has to come after it.
    std::string out(deflateBound(&stream, uLong(text.size())) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(text.data()));
    stream.avail_in = uInt(text.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    // Cuts the buffer to the bytes really written; otherwise zero bytes would follow the gzip
    // data.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// Pages, a gzip page, redirect chains (/hop/N moves to /hop/N-1, /hop/0 to /final) and a 404 page;
// every request is recorded.
class PageServer final
{
public:
    // Registers all handlers before the listening thread starts and returns once the server is
    // running, so a test can fetch at once.
    PageServer()
    {
        // This handler does not call record, so a test that fetches /page and then /gzip finds one
        // request in the list.
        m_server.Get("/page", [](const httplib::Request &, httplib::Response &response) {
            response.set_content("first line\nsecond line", "text/plain");
        });
        m_server.Get("/gzip", [this](const httplib::Request &request, httplib::Response &response) {
            record(request);
            response.set_header("Content-Encoding", "gzip");
            response.set_content(gzip("Packed caf\xC3\xA9 text\r\n" + std::string(2000, 'x')), "text/plain");
        });
        m_server.Get(R"(/hop/(\d+))", [this](const httplib::Request &request, httplib::Response &response) {
            record(request);
            // The number is the first capture of the route's pattern. /hop/2 leads to /hop/1, then
            // /hop/0, then /final: starting at N takes N + 1 redirects.
            const int left = std::stoi(request.matches[1].str());
            response.set_redirect(left == 0 ? "/final" : "/hop/" + std::to_string(left - 1));
            response.set_content("moved", "text/plain");
        });
        m_server.Get("/final", [this](const httplib::Request &request, httplib::Response &response) {
            record(request);
            response.set_content("the final page", "text/plain");
        });
        m_server.Get("/missing", [](const httplib::Request &, httplib::Response &response) {
            response.status = 404;
            response.set_content("<h1>No such page</h1>", "text/html");
        });
        // 40 MB of blanks packed into some 40 KB: over the page limit only once unpacked.
        m_server.Get("/bomb", [](const httplib::Request &, httplib::Response &response) {
            // Packed on the first request and kept, so later requests do not compress the 40 MB
            // again.
            static const std::string packed = gzip(std::string(40 * 1024 * 1024, ' '));
            response.set_header("Content-Encoding", "gzip");
            response.set_content(packed, "text/plain");
        });
        // A type the server does not compress, so that every byte leaves at once.
        m_server.Get("/slow", [](const httplib::Request &, httplib::Response &response) {
            // The provider is called again and again with the number of bytes sent so far. Each
            // call waits 100 ms and sends the one byte at that offset; at offset 13, the length of
            // the body, done() ends the response.
            response.set_chunked_content_provider("application/octet-stream",
                                                  [](size_t offset, httplib::DataSink &sink) {
                                                      static const std::string body = "ticking along";
                                                      if (offset >= body.size()) {
                                                          sink.done();
                                                          return true;
                                                      }
                                                      std::this_thread::sleep_for(100ms);
                                                      return sink.write(body.data() + offset, 1);
                                                  });
        });
        // Binding happens before the thread starts, so m_port is settled before anyone can ask for
        // an address.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // Without this wait a short test could reach stop() in the destructor before the server
        // listens.
        while (!m_server.is_running()) {
            std::this_thread::yield();
        }
    }
    ~PageServer()
    {
        // stop() makes listen_after_bind return and so lets the thread end; joining first would
        // wait forever.
        m_server.stop();
        m_thread.join();
    }
    PageServer(const PageServer &) = delete;
    PageServer &operator=(const PageServer &) = delete;

    QString url(const char *path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(QLatin1StringView(path));
    }
    int port() const { return m_port; }
    // Gives a copy taken under the lock, because the server's threads may add requests while a
    // test reads the list.
    std::vector<testsupport::RecordedRequest> requests() const
    {
        const std::lock_guard lock(m_mutex);
        return m_requests;
    }

private:
    // Runs on the server's threads, hence the lock. Headers are copied pair by pair, so a repeated
    // name keeps each of its values.
    void record(const httplib::Request &request)
    {
        const std::lock_guard lock(m_mutex);
        testsupport::RecordedRequest recorded{request.method, request.path, {}, request.body, request.target};
        for (const auto &[name, value] : request.headers) {
            recorded.headers.emplace_back(name, value);
        }
        m_requests.push_back(std::move(recorded));
    }

    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
    mutable std::mutex m_mutex;
    std::vector<testsupport::RecordedRequest> m_requests;
};

// Accepts one connection, sends the given bytes and then says nothing more until it is destroyed.
class StallingServer final
{
public:
    // The socket listens before the thread starts, so a client can connect even if accept has not
    // been reached yet.
    explicit StallingServer(std::string opening) : m_opening(std::move(opening))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // The port in the zeroed address is 0, which lets the system choose a free one;
        // getsockname then writes the chosen port into the same structure.
        if (::bind(m_socket, reinterpret_cast<sockaddr *>(&address), length) == 0 && ::listen(m_socket, 1) == 0 &&
            ::getsockname(m_socket, reinterpret_cast<sockaddr *>(&address), &length) == 0) {
            m_port = ntohs(address.sin_port);
        }
        m_thread = std::thread([this] {
            const int connection = ::accept(m_socket, nullptr, nullptr);
            // Also the way out when the object is destroyed before anyone has connected: the
            // shutdown makes accept fail.
            if (connection < 0) {
                return;
            }
            char buffer[4096];
            // The request is read but not looked at; the answer is the same whatever was asked.
            static_cast<void>(::recv(connection, buffer, sizeof buffer, 0));
            ::send(connection, m_opening.data(), m_opening.size(), MSG_NOSIGNAL);
            // The connection stays open on purpose. Closing it would show the client an end of the
            // transfer instead of silence.
            while (!m_done) {
                std::this_thread::sleep_for(20ms);
            }
            ::close(connection);
        });
    }
    ~StallingServer()
    {
        // The flag ends a thread that holds a connection, the shutdown wakes one still waiting in
        // accept. Both must come before the join, and the socket is closed only when the thread no
        // longer uses it.
        m_done = true;
        ::shutdown(m_socket, SHUT_RDWR);
        m_thread.join();
        ::close(m_socket);
    }
    StallingServer(const StallingServer &) = delete;
    StallingServer &operator=(const StallingServer &) = delete;

    QString url() const { return QStringLiteral("http://127.0.0.1:%1/").arg(m_port); }

private:
    std::string m_opening;
    int m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
    int m_port = 0;
    std::atomic<bool> m_done = false;
    std::thread m_thread;
};

// /page separates its lines with LF alone, /gzip already ends in CR LF. Both come back with CR LF
// between lines and one more CR LF at the end, so the second text ends its x's with a line break
// it did not have.
TEST(FetchUrlText, GivesThePageAsCrLfTextAndAsksLikeTheProgramsBrowserDid)
{
    const PageServer server;
    EXPECT_EQ(FetchUrlText(server.url("/page")), QStringLiteral("first line\r\nsecond line\r\n"));
    EXPECT_EQ(FetchUrlText(server.url("/gzip")), QString::fromUtf8("Packed caf\u00e9 text\r\n") +
                                                     QString(2000, QLatin1Char('x')) + QStringLiteral("\r\n"));
    ASSERT_EQ(server.requests().size(), 1U);
    const testsupport::RecordedRequest request = server.requests().front();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.header("User-Agent").second, "Mozilla/4.0");
    EXPECT_NE(request.header("Accept-Encoding").second.find("gzip"), std::string::npos);
}

TEST(FetchUrlText, UsesTheAddressAsWrittenWithItsCredentialsAndAsksForAnyType)
{
    const struct
    {
        const char *label;
        const char *from; // replaced in the server's address
        const char *to;
        bool authorization;
    } cases[] = {
        {"plain", "", "", false},
        {"with a user name and password", "://", "://user:pw@", true},
        {"without a scheme", "http://", "", false},
    };
    for (const auto &c : cases) {
        const testsupport::RawRecordingServer server("the page");
        QString address = server.url() + QStringLiteral("/p?q=1");
        address.replace(QLatin1StringView(c.from), QLatin1StringView(c.to));
        EXPECT_EQ(FetchUrlText(address, 2000ms), QStringLiteral("the page\r\n")) << c.label;
        EXPECT_EQ(server.requestLine(), "GET /p?q=1 HTTP/1.1") << c.label;
        const std::vector<std::string> lines = server.headerLines();
        const auto has = [&](const std::string &line) { return std::ranges::find(lines, line) != lines.end(); };
        EXPECT_TRUE(has("Accept: */*")) << c.label;
        EXPECT_TRUE(has("User-Agent: Mozilla/4.0")) << c.label;
        // Compares in both directions: the header must be there with credentials and absent
        // without them.
        EXPECT_EQ(has("Authorization: Basic dXNlcjpwdw=="), c.authorization) << c.label; // user:pw
    }
}

TEST(FetchUrlText, FollowsFiveRedirectsButNotSix)
{
    const PageServer server;
    // From /hop/4 the path is 3, 2, 1, 0, /final: five redirects, and six requests with the first
    // one.
    EXPECT_EQ(FetchUrlText(server.url("/hop/4")), QStringLiteral("the final page\r\n"));
    EXPECT_EQ(server.requests().size(), 6U);

    const QString sixth = FetchUrlText(server.url("/hop/5"));
    EXPECT_FALSE(sixth.contains(QStringLiteral("final"))) << sixth.toStdString();
    // Six more requests, /hop/5 down to /hop/0. The redirect to /final would be the sixth and is
    // not followed.
    EXPECT_EQ(server.requests().size(), 12U);
    EXPECT_EQ(server.requests().back().path, "/hop/0");
}

// A 404 neither throws nor gives an empty text: its body is returned like any page, with the HTML
// tags left in.
TEST(FetchUrlText, AnErrorStatusGivesTheErrorPage)
{
    const PageServer server;
    EXPECT_EQ(FetchUrlText(server.url("/missing")), QStringLiteral("<h1>No such page</h1>\r\n"));
}

TEST(FetchUrlText, SilenceEndsTheTransferWithWhatArrived)
{
    // The header promises 100 bytes but only 14 follow. The incomplete transfer still gives its
    // text, closed with CR LF.
    const StallingServer partial("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nthe first part");
    EXPECT_EQ(FetchUrlText(partial.url(), 500ms), QStringLiteral("the first part\r\n"));
    // Here not a single byte arrives, and the result is empty, without even the closing line
    // break.
    const testsupport::SilentListener silent;
    EXPECT_EQ(FetchUrlText(silent.url(), 500ms), QString());
}

// The time limit counts from the last data received, not from the start: about 1.3 seconds in all
// pass under a limit of 1000 ms because no pause exceeds it.
TEST(FetchUrlText, ATransferThatKeepsMovingIsNotCutOff)
{
    const PageServer server;
    // Thirteen bytes a tenth of a second apart: longer in all than the allowed silence.
    EXPECT_EQ(FetchUrlText(server.url("/slow"), 1000ms), QStringLiteral("ticking along\r\n"));
}

TEST(FetchUrlText, APageLargerThanTheLimitOnceUnpackedFailsWithAMessage)
{
    const PageServer server;
    try {
        FetchUrlText(server.url("/bomb"));
        // Reached only when nothing was thrown; without it the test would pass on a page that was
        // read in full.
        ADD_FAILURE() << "the page was read";
    } catch (const AppError &error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("larger than 32 MB"))) << error.message().toStdString();
    }
}

TEST(FetchUrlText, AnOverallLimitEndsATransferThatNeverFallsSilent)
{
    // One byte every 200 ms for some 40 seconds: the silence limit alone would never end it.
    testsupport::LoopbackServer server;
    server.reply({200, std::string(200, 'x'), "application/octet-stream", 0ms, 200ms});
    QElapsedTimer timer;
    timer.start();
    // The gaps of 200 ms stay below the silence limit of 1000 ms, so it is the third argument,
    // 1500 ms, that ends the transfer, after roughly seven bytes.
    const QString page = FetchUrlText(server.url(), 1000ms, 1500ms);
    // Far above 1.5 seconds to allow for a slow machine, yet far below the 40 seconds of the full
    // answer.
    EXPECT_LT(timer.elapsed(), 10000);
    EXPECT_TRUE(page.startsWith(QStringLiteral("xxx"))) << page.toStdString();
    EXPECT_LT(page.size(), 100);
}

// None of these addresses may throw. The ftp and gopher ones name the port of a running server, so
// their empty result does not come from a refused connection.
TEST(FetchUrlText, UnreachableAndNonHttpAddressesGiveAnEmptyText)
{
    const PageServer server;
    const testsupport::TempFolder folder;
    // The file exists and has content, so an empty result shows that file addresses are not read.
    testsupport::writeFile(folder.file(QStringLiteral("secret.txt")), "local file");
    const QString addresses[] = {
        QStringLiteral("http://127.0.0.1:%1/").arg(testsupport::closedLoopbackPort()),
        QStringLiteral("file://") + folder.file(QStringLiteral("secret.txt")),
        QStringLiteral("ftp://127.0.0.1:%1/page").arg(server.port()),
        QStringLiteral("gopher://127.0.0.1:%1/page").arg(server.port()),
        QString(),
    };
    for (const QString &address : addresses) {
        EXPECT_EQ(FetchUrlText(address, 2000ms), QString()) << address.toStdString();
    }
    // The counterpart: the same server does answer when the address has no scheme at all.
    EXPECT_EQ(FetchUrlText(QStringLiteral("127.0.0.1:%1/page").arg(server.port())),
              QStringLiteral("first line\r\nsecond line\r\n"));
}

// Sets an environment variable for the lifetime of the object.
class ScopedVariable final
{
public:
    // The old state is read in the initializers, before the body overwrites it. The name is kept
    // as a pointer and must outlive the object, as a literal does.
    ScopedVariable(const char *name, const QByteArray &value)
        : m_name(name), m_wasSet(qEnvironmentVariableIsSet(name)), m_saved(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~ScopedVariable()
    {
        // qgetenv gives an empty value both for an unset and for an empty variable, so the flag
        // decides whether to restore or to unset.
        if (m_wasSet) {
            qputenv(m_name, m_saved);
        } else {
            qunsetenv(m_name);
        }
    }
    ScopedVariable(const ScopedVariable &) = delete;
    ScopedVariable &operator=(const ScopedVariable &) = delete;

private:
    const char *m_name;
    bool m_wasSet;
    QByteArray m_saved;
};

// The proxy accepts nothing but silence: a request sent through it would give an empty text.
// no_proxy is set to an unrelated host so that an exemption inherited from the environment cannot
// make the test pass.
TEST(FetchUrlText, LoopbackAddressesBypassTheEnvironmentsProxy)
{
    const PageServer server;
    const testsupport::SilentListener proxy;
    const ScopedVariable proxyVariable("http_proxy", proxy.url().toUtf8());
    const ScopedVariable exemptions("no_proxy", "example.invalid");
    EXPECT_EQ(FetchUrlText(server.url("/page"), 2000ms), QStringLiteral("first line\r\nsecond line\r\n"));
}

} // namespace

// The transport under the service calls: refused connections, silence, slow answers, unusable
// addresses, packed and oversized answers, proxies, and that the key never shows in an error.
#include "ai/httpclient.h"
#include "ai/sendprompt.h"
#include "base/error.h"
#include "tests/ai/loopbackserver.h"

#include <gtest/gtest.h>
#include <optional>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>

using testsupport::CannedReply;
using testsupport::LoopbackServer;
using testsupport::RawRecordingServer;

namespace {

// {"output": [{"type": "message", "content": [{"text": "unpacked answer"}]}]} in four encodings.
const char GzipAnswer[] =
    "\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\xab\x56\xca\x2f\x2d\x29\x28\x2d\x51\xb2\x52\x88\xae\x56"
    "\x2a\xa9\x2c\x48\x05\xb2\x94\x72\x53\x8b\x8b\x13\xd3\x53\x95\x74\x14\x94\x92\xf3\xf3\x4a\x52\xf3"
    "\x60\xf2\xa9\x15\x20\x96\x52\x69\x5e\x41\x62\x72\x76\x6a\x8a\x42\x62\x5e\x71\x79\x6a\x91\x52\x6d"
    "\x2c\x10\x02\x00\xb2\x5f\xf6\xc8\x4b\x00\x00\x00";
const char DeflateAnswer[] =
    "\x78\x9c\xab\x56\xca\x2f\x2d\x29\x28\x2d\x51\xb2\x52\x88\xae\x56\x2a\xa9\x2c\x48\x05\xb2\x94\x72"
    "\x53\x8b\x8b\x13\xd3\x53\x95\x74\x14\x94\x92\xf3\xf3\x4a\x52\xf3\x60\xf2\xa9\x15\x20\x96\x52\x69"
    "\x5e\x41\x62\x72\x76\x6a\x8a\x42\x62\x5e\x71\x79\x6a\x91\x52\x6d\x2c\x10\x02\x00\xbb\x61\x19\xb8";
const char BrotliAnswer[] =
    "\x1b\x4a\x00\x40\x2c\x8e\xc7\xdd\x37\x84\x2a\x2a\xc2\xf3\x0d\x43\xf0\x11\x2a\xbd\x45\xf6\xf0\xb6"
    "\x66\x99\x5b\x5d\xb3\xe8\x74\xf5\x09\x90\x12\xa1\x03\x87\x9c\x78\x60\x1c\x46\x2d\xd0\x83\x54\x9e"
    "\x56\x61\x3a\x4b\xe4\xb8\x28\x40\x00\x80\x21\xe4\x7b\x31\x2a\x97\xcf\xdd";
const char ZstdAnswer[] =
    "\x28\xb5\x2f\xfd\x04\x58\x59\x02\x00\x7b\x22\x6f\x75\x74\x70\x75\x74\x22\x3a\x20\x5b\x7b\x22\x74"
    "\x79\x70\x65\x22\x3a\x20\x22\x6d\x65\x73\x73\x61\x67\x65\x22\x2c\x20\x22\x63\x6f\x6e\x74\x65\x6e"
    "\x74\x22\x3a\x20\x5b\x7b\x22\x74\x65\x78\x74\x22\x3a\x20\x22\x75\x6e\x70\x61\x63\x6b\x65\x64\x20"
    "\x61\x6e\x73\x77\x65\x72\x22\x7d\x5d\x7d\x5d\x7d\x9c\x51\xc5\x80";

// Takes the array by reference so that its length is known: N counts the closing zero, hence N -
// 1. A std::string built from the bare pointer would stop at the first zero byte, which in
// GzipAnswer is the fourth.
template <size_t N> std::string bytesOf(const char (&literal)[N])
{
    return std::string(literal, N - 1);
}

// Sets (or, given nullopt, removes) an environment variable for one test and restores it after.
class ScopedEnvironment final
{
public:
    // The old state is read in the initialiser list, before the body changes the variable; moving
    // these reads below the change would make the destructor restore the new value.
    ScopedEnvironment(const char *name, std::optional<QByteArray> value)
        : m_name(name), m_wasSet(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        value ? qputenv(name, *value) : qunsetenv(name);
    }
    // A variable that did not exist before is removed again rather than left behind empty.
    ~ScopedEnvironment() { m_wasSet ? qputenv(m_name, m_old) : qunsetenv(m_name); }
    // Copying is ruled out because a copy would restore the variable a second time, possibly while
    // the first object still needs its value.
    ScopedEnvironment(const ScopedEnvironment &) = delete;
    ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;

private:
    // Only the pointer is kept, so the name must outlive the object; the callers pass string
    // literals.
    const char *m_name;
    // Needed beside m_old, because qgetenv returns an empty array both for an unset variable and
    // for one set to nothing.
    bool m_wasSet;
    QByteArray m_old;
};

// A text that would not turn up in an error message by chance, so finding it there means that the
// key was repeated.
const QString SecretKey = QStringLiteral("sk-SECRET-4711");

// Runs a call that is expected to fail and returns the AppError's message. If nothing is thrown,
// the test is marked as failed and an empty string comes back; an exception of another type passes
// through to GoogleTest.
QString errorOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const AppError &error) {
        return error.message();
    }
    ADD_FAILURE() << "no AppError raised";
    return {};
}

// For sends that must fail: through errorOf, one that succeeds counts as a test failure. The
// time-outs in SendPrompt's parameters are in seconds, whereas the setters of HttpClient used
// further down take milliseconds.
QString sendTo(const QString &apiUrl, int responseTimeoutSeconds = 5)
{
    return errorOf([&] {
        SendPrompt({.apiUrl = apiUrl,
                    .apiKey = SecretKey,
                    .model = QStringLiteral("m"),
                    .tokenLimit = QStringLiteral("10"),
                    .temperature = QStringLiteral("0.1"),
                    .prompt = QStringLiteral("p"),
                    .connectionTimeout = 2,
                    .responseTimeout = responseTimeoutSeconds});
    });
}

TEST(HttpClientTest, SendPrompt_ClosedPort_RaisesTheClientsMessageWithoutTheKey)
{
    const QString message = sendTo(QStringLiteral("http://127.0.0.1:%1").arg(testsupport::closedLoopbackPort()));
    // The first letter is left out so that "Connect" and "connect" both match.
    EXPECT_TRUE(message.contains(QStringLiteral("onnect"))) << message.toStdString();
    EXPECT_FALSE(message.contains(SecretKey));
}

// Tests run side by side on one machine: a server another test starts meanwhile (address reuse on,
// as Qt's and httplib's servers have it) must not be handed the refused port and answer in its place.
TEST(HttpClientTest, ClosedLoopbackPort_StaysRefusedWhileAnotherServerStarts)
{
    // Zero is no usable port; going on with it would let bind pick a free port below and turn the
    // check into something else.
    const int port = testsupport::closedLoopbackPort();
    ASSERT_NE(port, 0);
    const int other = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(other, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(quint16(port));
    // The bind must fail although address reuse is on. If it succeeded, a server started by
    // another test could take the port and answer requests that are meant to be refused.
    EXPECT_NE(::bind(other, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ::close(other);
    // Sent after the attempt above, to show that the port still refuses connections and was not
    // disturbed by it.
    EXPECT_TRUE(sendTo(QStringLiteral("http://127.0.0.1:%1").arg(port)).contains(QStringLiteral("onnect")));
}

// The listener leaves the request without an answer, so it is the response time-out of 1 second
// that ends the call and not the connection time-out.
TEST(HttpClientTest, SendPrompt_ServerThatNeverAnswers_RaisesResponseTimeOut)
{
    testsupport::SilentListener silent;
    const QString message = sendTo(silent.url(), 1);
    EXPECT_TRUE(message.contains(QStringLiteral("timed out"))) << message.toStdString();
    EXPECT_FALSE(message.contains(SecretKey));
}

TEST(HttpClientTest, Get_AnswerThatKeepsMoving_IsNotCutByTheResponseTimeOut)
{
    LoopbackServer server;
    // Eight bytes a quarter second apart: two seconds in all, never a second of silence.
    server.reply({200, "12345678", "text/plain", std::chrono::milliseconds(0), std::chrono::milliseconds(250)});
    HttpClient client;
    // The limit applies to the silence between bytes: gaps of 250 ms stay well below 1000, while
    // the answer as a whole takes about twice the limit and must still arrive complete.
    client.setResponseTimeout(1000);
    const HttpResponse response = client.get(server.url() + QStringLiteral("/slow"));
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "12345678");
}

TEST(HttpClientTest, Get_SilenceLongerThanTheResponseTimeOut_Raises)
{
    LoopbackServer server;
    server.reply({200, "late", "text/plain", std::chrono::milliseconds(1500)});
    HttpClient client;
    // The server waits 1500 ms before answering, three times the silence allowed here.
    client.setResponseTimeout(500);
    EXPECT_THROW(client.get(server.url()), AppError);
}

TEST(HttpClientTest, Get_AnswerThatNeverFallsSilent_IsCutByTheOverallLimit)
{
    LoopbackServer server;
    // A byte every 200 ms for some 40 seconds, never a second of silence.
    server.reply(
        {200, std::string(200, 'x'), "text/plain", std::chrono::milliseconds(0), std::chrono::milliseconds(200)});
    HttpClient client;
    // With a byte every 200 ms this limit is not reached, which leaves the overall limit of 1500
    // ms as the one that ends the request.
    client.setResponseTimeout(1000);
    client.setTotalTimeout(1500);
    QElapsedTimer timer;
    timer.start();
    try {
        client.get(server.url());
        ADD_FAILURE() << "the answer was read to its end";
    } catch (const AppError &error) {
        // The limit is set in milliseconds and reported in seconds: 1500 becomes "1.5 seconds".
        EXPECT_TRUE(error.message().contains(QStringLiteral("longer than 1.5 seconds")))
            << error.message().toStdString();
    }
    // A wide margin for a busy machine, yet far below the 40 seconds (200 bytes, 200 ms apart)
    // that the whole answer would take.
    EXPECT_LT(timer.elapsed(), 10000);
}

TEST(HttpClientTest, Requests_AddressesOtherThanHttpOrHttps_AreRefused)
{
    // A live server gives the ftp and gopher addresses a port that really accepts connections, so
    // an error there comes from the scheme and not from a refused connection.
    LoopbackServer server;
    const int port = server.port();
    for (const QString &url :
         {QString(), QStringLiteral("file:///etc/passwd"), QStringLiteral("ftp://127.0.0.1:%1/").arg(port),
          QStringLiteral("gopher://127.0.0.1:%1/").arg(port)}) {
        EXPECT_FALSE(sendTo(url).isEmpty()) << url.toStdString();
    }
    // The empty list shows that the addresses were turned down before a request reached the
    // server.
    EXPECT_TRUE(server.requests().empty());
}

// A line break in a header value would end that header and let the rest pass as another one. The
// value is refused, and since it may be a key, the error must not quote it. The same is checked
// for a key handed to SendPrompt.
TEST(HttpClientTest, SetHeader_ValueWithLineBreak_RaisesWithoutRepeatingTheValue)
{
    HttpClient client;
    const QString message = errorOf([&] { client.setHeader(QStringLiteral("x-api-key"), SecretKey + u'\n'); });
    EXPECT_FALSE(message.contains(SecretKey));
    EXPECT_FALSE(errorOf([&] {
                     SendPrompt({.apiUrl = QStringLiteral("http://127.0.0.1:1"),
                                 .apiKey = SecretKey + QStringLiteral("\r\nX-Evil: 1"),
                                 .model = QStringLiteral("m"),
                                 .tokenLimit = QStringLiteral("1"),
                                 .temperature = QStringLiteral("1"),
                                 .prompt = QStringLiteral("p"),
                                 .connectionTimeout = 1,
                                 .responseTimeout = 1});
                 }).contains(SecretKey));
}

// A status such as 503 is returned rather than thrown, so that the caller can still read the body.
TEST(HttpClientTest, Post_ReportsStatusContentTypeAndRawBody)
{
    LoopbackServer server;
    // The length is given because the body starts with a zero byte; without it the string would be
    // empty. The check at the end needs its length for the same reason.
    server.reply({503, std::string("\x00\xff", 2), "application/octet-stream"});
    HttpClient client;
    const HttpResponse response = client.post(server.url(), QByteArrayView("x"));
    EXPECT_EQ(response.status, 503);
    EXPECT_EQ(response.contentType, "application/octet-stream");
    EXPECT_EQ(response.body, QByteArray("\x00\xff", 2));
}

TEST(HttpClientTest, SendPrompt_AnswerPackedWithoutBeingAsked_IsUnpackedAndNoEncodingIsRequested)
{
    // The first member is the name sent in Content-Encoding and the second the same answer packed
    // that way. bytesOf keeps the zero bytes inside the packed data.
    const std::pair<const char *, std::string> answers[] = {{"gzip", bytesOf(GzipAnswer)},
                                                            {"deflate", bytesOf(DeflateAnswer)},
                                                            {"br", bytesOf(BrotliAnswer)},
                                                            {"zstd", bytesOf(ZstdAnswer)}};
    for (const auto &[encoding, packed] : answers) {
        RawRecordingServer server(packed, std::string("Content-Encoding: ") + encoding + "\r\n");
        const TOpenAIResponse response = SendPrompt({.apiUrl = server.url(),
                                                     .apiKey = QStringLiteral("k"),
                                                     .model = QStringLiteral("m"),
                                                     .tokenLimit = QStringLiteral("10"),
                                                     .temperature = QStringLiteral("0.1"),
                                                     .prompt = QStringLiteral("p"),
                                                     .connectionTimeout = 5,
                                                     .responseTimeout = 5});
        EXPECT_EQ(response.FResponse, QStringLiteral("unpacked answer")) << encoding;
        // The prefix covers both "Accept" and "Accept-Encoding", so the server was told nothing
        // about packed answers and the client unpacked what came regardless.
        for (const std::string &line : server.headerLines()) {
            EXPECT_FALSE(line.starts_with("Accept")) << line;
        }
    }
}

TEST(HttpClientTest, Get_AnswerLargerThanTheLimit_RaisesAClearError)
{
    // The border itself is allowed: 4096 bytes are read in full at the end of this test, while
    // 4097 raise the error.
    const int limit = 4096;
    const std::string fits(limit, 'x');
    // Small on the wire, far larger once unpacked: only the unpacked size tells.
    const QByteArray packed = qCompress(QByteArray(100000, 'x')).sliced(4);
    // The first body is one byte over the limit. The second is the packed one, from which the
    // four-byte length that qCompress puts ahead of the zlib data was cut, as a "deflate" answer
    // does not have it.
    const std::pair<std::string, std::string> tooLarge[] = {
        {fits + 'x', ""}, {std::string(packed.constData(), size_t(packed.size())), "Content-Encoding: deflate\r\n"}};
    for (const auto &[body, headers] : tooLarge) {
        RawRecordingServer server(body, headers);
        HttpClient client;
        client.setAnswerLimit(limit);
        const QString message = errorOf([&] { client.get(server.url()); });
        // The same text is expected for both bodies, so a packed answer is reported by its
        // unpacked size just like a plain one.
        EXPECT_EQ(message, QStringLiteral("The answer is larger than 4096 bytes; it was not read to its end"));
    }
    RawRecordingServer server(fits);
    HttpClient client;
    client.setAnswerLimit(limit);
    EXPECT_EQ(client.get(server.url()).body.size(), limit);
}

TEST(HttpClientTest, HeaderLineLargerThanTheClientTakes_IsReportedAsSuch)
{
    // One header line of more than ten million bytes, followed by a small body that would be fine
    // by itself.
    const std::string header = "X-Padding: " + std::string(10 * 1024 * 1024, 'h') + "\r\n";
    RawRecordingServer server(R"({"output": []})", header);
    HttpClient client;
    const QString message = errorOf([&] { client.post(server.url(), "{}"); });
    EXPECT_TRUE(message.startsWith(QStringLiteral("The answer's headers are larger than the HTTP client takes")))
        << message.toStdString();
    // That wording would send the user looking for a lack of memory on the machine, although the
    // cause is in the answer.
    EXPECT_FALSE(message.contains(QStringLiteral("Out of memory"))) << message.toStdString();
}

TEST(HttpClientTest, SendPrompt_RedirectWithoutABody_IsAFailedAnswerNamingTheStatusAndWhereItLeads)
{
    LoopbackServer redirecting;
    // Neither body nor content type, so the record's text cannot come from the answer and has to
    // be put together from the status and the Location header.
    CannedReply redirect{307, "", ""};
    redirect.headers = {{"Location", "http://127.0.0.1:9/v1/responses"}};
    redirecting.reply(redirect);
    // A redirect does not throw; it comes back as a failed record, like other error answers of a
    // service.
    const TOpenAIResponse answer = SendPrompt({.apiUrl = redirecting.url(),
                                               .apiKey = SecretKey,
                                               .model = QStringLiteral("m"),
                                               .tokenLimit = QStringLiteral("10"),
                                               .temperature = QStringLiteral("0.1"),
                                               .prompt = QStringLiteral("p"),
                                               .connectionTimeout = 2,
                                               .responseTimeout = 5});
    EXPECT_EQ(answer.FStatus, RunStatus::Failed);
    EXPECT_EQ(answer.HttpStatus, 307);
    // The text names the target so that the user can correct the address, and says why it was not
    // followed.
    EXPECT_EQ(answer.FResponse, QStringLiteral("HTTP status 307, a redirect to http://127.0.0.1:9/v1/responses "
                                               "(not followed: the request would carry the key there)"));
    EXPECT_EQ(redirecting.requests().size(), 1u);
}

TEST(HttpClientTest, EnvironmentProxy_CarriesRemoteRequestsButNeverLoopbackOnes)
{
    // A list set on the machine that runs the tests could exempt the remote host below and let the
    // request go past the proxy. Both spellings are removed for the whole test and put back at its
    // end.
    const ScopedEnvironment noProxy("no_proxy", std::nullopt);
    const ScopedEnvironment noProxyUpper("NO_PROXY", std::nullopt);
    const int closedPort = testsupport::closedLoopbackPort();
    for (const char *variable : {"http_proxy", "all_proxy"}) {
        RawRecordingServer proxy(R"({"output": [{"type": "message", "content": [{"text": "via proxy"}]}]})");
        // Lives for one round of the loop, so the first variable is restored before the second is
        // tried, and each is shown to work by itself.
        const ScopedEnvironment proxyVariable(variable, proxy.url().toUtf8());
        LoopbackServer local;
        local.reply({200, R"({"output": []})"});

        for (const QString &host : {QStringLiteral("127.0.0.1"), QStringLiteral("localhost")}) {
            SendPrompt({.apiUrl = QStringLiteral("http://%1:%2").arg(host).arg(local.port()),
                        .apiKey = SecretKey,
                        .model = QStringLiteral("m"),
                        .tokenLimit = QStringLiteral("1"),
                        .temperature = QStringLiteral("1"),
                        .prompt = QStringLiteral("p"),
                        .connectionTimeout = 5,
                        .responseTimeout = 5});
        }
        // Nothing listens there: refused directly, never handed to the proxy.
        for (const QString &host : {QStringLiteral("127.45.6.7"), QStringLiteral("[::1]")}) {
            EXPECT_FALSE(sendTo(QStringLiteral("http://%1:%2").arg(host).arg(closedPort)).isEmpty());
        }
        // One request for each of the two host spellings, both of them received by the local
        // server.
        EXPECT_EQ(local.requests().size(), 2U) << variable;
        // An empty request line means that the proxy has received nothing so far. This has to be
        // checked before the remote request below, which does go through it.
        EXPECT_EQ(proxy.requestLine(), "") << variable;

        const TOpenAIResponse remote = SendPrompt({.apiUrl = QStringLiteral("http://models.example.com"),
                                                   .apiKey = SecretKey,
                                                   .model = QStringLiteral("m"),
                                                   .tokenLimit = QStringLiteral("1"),
                                                   .temperature = QStringLiteral("1"),
                                                   .prompt = QStringLiteral("p"),
                                                   .connectionTimeout = 5,
                                                   .responseTimeout = 5});
        // The full address in the request line is the form used towards a proxy; a direct request
        // would have only the path there. The name is handed to the proxy, so the test does not
        // depend on looking it up.
        EXPECT_EQ(proxy.requestLine(), "POST http://models.example.com/v1/responses HTTP/1.1") << variable;
        EXPECT_EQ(remote.FResponse, QStringLiteral("via proxy"));
    }
}

// The loopback entries come first, followed by the user's list with its outer spaces removed and
// its inner ones kept.
TEST(HttpClientTest, NoProxyHosts_PutsLoopbackBeforeTheUsersOwnList)
{
    EXPECT_EQ(noProxyHosts(""), QByteArray("localhost,127.0.0.0/8,::1"));
    EXPECT_EQ(noProxyHosts(" intranet.example, .corp "),
              QByteArray("localhost,127.0.0.0/8,::1,intranet.example, .corp"));
    // Passed on unchanged, because libcurl takes "*" to mean every host only when it is the whole
    // list; with loopback entries in front it would lose that meaning.
    EXPECT_EQ(noProxyHosts("*"), QByteArray("*"));
}

TEST(HttpClientTest, Requests_CredentialsInTheAddress_AddNoBasicAuthorization)
{
    // The two named services carry the key in a header of their own, the empty entry in
    // "Authorization: Bearer", so both situations are covered.
    for (const char *service : {"/anthropic.com", "/googleapis.com", ""}) {
        RawRecordingServer server(R"({"content": [], "choices": [{"message": {"content": "ok"}}]})");
        // Puts a user name and password into the address, which an HTTP client would normally turn
        // into a Basic authorization header.
        const QString url = server.url().replace(QStringLiteral("://"), QStringLiteral("://user:secret@"));
        SendPrompt({.apiUrl = url + QLatin1StringView(service),
                    .apiKey = QStringLiteral("k"),
                    .model = QStringLiteral("m"),
                    .tokenLimit = QStringLiteral("1"),
                    .temperature = QStringLiteral("1"),
                    .prompt = QStringLiteral("p"),
                    .connectionTimeout = 5,
                    .responseTimeout = 5});
        int authorizations = 0;
        for (const std::string &line : server.headerLines()) {
            EXPECT_EQ(line.find("Basic"), std::string::npos) << line;
            authorizations += line.starts_with("Authorization:") ? 1 : 0;
        }
        // The plain address must show exactly one Authorization line, the one with the key; a
        // second one made from the credentials would bring the count to 2. The two services must
        // show none.
        EXPECT_EQ(authorizations, *service == '\0' ? 1 : 0) << service;
        // Confirms that a request did arrive, since the checks for missing headers would also pass
        // on an empty list.
        EXPECT_TRUE(server.requestLine().starts_with("POST /")) << server.requestLine();
    }
}

TEST(HttpClientTest, Program_DoesNotLoadLibcurlBeforeItsFirstRequest)
{
    // The dynamic loader lists what it would load at start without running the program.
    QProcess loader;
    // Starts from the current environment, because the loader may need its library paths; a fresh
    // one would hold nothing but the variable added next.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // With this variable set, glibc's loader prints the libraries and their paths and exits before
    // the program's own code runs.
    environment.insert(QStringLiteral("LD_TRACE_LOADED_OBJECTS"), QStringLiteral("1"));
    loader.setProcessEnvironment(environment);
    loader.start(QStringLiteral(PW_PROGRAM_FILE), {});
    ASSERT_TRUE(loader.waitForFinished(10000));
    const QByteArray loaded = loader.readAllStandardOutput();
    // Shows that a real listing was read. On empty output the check for libcurl below would pass
    // without meaning anything.
    EXPECT_TRUE(loaded.contains("libQt6Core")) << loaded.toStdString();
    EXPECT_FALSE(loaded.contains("libcurl")) << loaded.toStdString();
}

} // namespace

// The web view of "promptwright serve" through the built program: the token on every route, the
// one-time link's cookie, a run started from the API that lands in the history and on its page, a
// cross-site POST refused, a non-loopback address refused without TLS, and a flood of connections
// (stalled, malformed, oversized and ordinary ones) that leaves the scheduler running.
#include "platform/schedulerlock.h"
#include "tests/cli/clifixture.h"

#include <QJsonArray>
#include <QSslSocket>
#include <QTcpSocket>
#include <memory>

using testsupport::CannedReply;
using testsupport::LoopbackServer;
using testsupport::waitUntil;

namespace {

// A reply as exchange read it from the socket. The status stays 0 when the connection failed or
// what came back does not begin as an HTTP/1.1 answer.
struct HttpReply
{
    int status = 0;
    QByteArray head; // the status line and headers
    QByteArray body;
    QByteArray header(const QByteArray &name) const
    {
        // Splitting at the line feed leaves the carriage return on each line, and trimming removes
        // it. Only the first colon separates name and value, so a value may contain more of them.
        // Names are compared without regard to case, the first match wins, and a header that is
        // absent gives an empty array.
        for (const QByteArray &line : head.split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0) {
                return line.mid(colon + 1).trimmed();
            }
        }
        return {};
    }
};

// Sends bytes and reads one answer: its headers and as much body as its Content-Length says, or
// until the server closes the connection.
HttpReply exchange(quint16 port, const QByteArray &request)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    HttpReply reply;
    if (!socket.waitForConnected(10000)) {
        return reply;
    }
    socket.write(request);
    QByteArray all;
    // Says whether the whole reply is in. It sets reply.head first because header() reads from
    // there. The 4 is the blank line's CRLFCRLF: with 120 bytes of headers and a Content-Length of
    // 50, it is complete from 174 bytes on. A reply without that header counts as length 0 and is
    // complete once its headers are.
    const auto complete = [&] {
        const qsizetype end = all.indexOf("\r\n\r\n");
        if (end < 0) {
            return false;
        }
        reply.head = all.left(end);
        return all.size() - end - 4 >= reply.header("Content-Length").toLongLong();
    };
    // The 20 seconds apply to each wait and not to the whole reply. The loop also ends when the
    // server closes the connection, and then whatever arrived is parsed below.
    while (!complete() && socket.waitForReadyRead(20000)) {
        all += socket.readAll();
    }
    const qsizetype end = all.indexOf("\r\n\r\n");
    reply.head = all.left(end);
    reply.body = end >= 0 ? all.mid(end + 4) : QByteArray();
    // "HTTP/1.1 " is nine characters long, so the status is the three digits from index 9 on:
    // "HTTP/1.1 303 See Other" gives 303.
    reply.status = all.startsWith("HTTP/1.1 ") ? all.mid(9, 3).toInt() : 0;
    return reply;
}

// Builds the raw bytes of a request, with the headers given as whole lines without their line
// ends. The values go in unchanged, so a path must already be percent-encoded, as in
// Morning%20news.
QByteArray request(const QByteArray &method, const QByteArray &path, const QList<QByteArray> &headers = {},
                   const QByteArray &body = {})
{
    QByteArray text = method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    for (const QByteArray &header : headers) {
        text += header + "\r\n";
    }
    // A POST without a body still states a length of 0, which tells the server not to wait for
    // one. A GET without a body gets no such header.
    if (!body.isEmpty() || method == "POST") {
        text += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    }
    return text + "\r\n" + body;
}

// Two servers take part: m_service plays the model service, and m_serve is the program under test
// with its web view. A test that needs other tasks writes tasks.json before it calls startServe.
class WebViewTest : public CliTest
{
protected:
    void SetUp() override
    {
        // Every model request gets this same answer. It is set before the model is saved and serve
        // is started, so a run can be answered from the first moment on.
        m_service.reply(CannedReply{200, ResponsesAnswer});
        writeModel(QStringLiteral("Local"), m_service.url());
        // Started by hand only: a run is there because the page asked for it.
        testsupport::writeFile(file(QStringLiteral("tasks.json")),
                               R"([{"name": "Morning news", "model": "Local", "prompt": "news",
                                   "inputImageAudio": "", "outputFile": "!out/news.md", "minutes": 5, "lastRun": ""}])");
    }
    void TearDown() override
    {
        // serve keeps running until it is stopped, so it is killed here, and waiting for it makes
        // sure that the process is gone before the next test. Tests that did not start it skip
        // this.
        if (m_serve.state() != QProcess::NotRunning) {
            m_serve.kill();
            m_serve.waitForFinished();
        }
    }

    // Starts serve with its web view on a free port; the port from its message on standard error.
    void startServe(const QStringList &extra = {})
    {
        startProgram(m_serve, QStringList{QStringLiteral("serve"), QStringLiteral("--data"), data(),
                                          QStringLiteral("--web"), QStringLiteral("127.0.0.1:0")} +
                                  extra);
        // Port 0 lets the system pick a free port, so tests do not clash with each other or with
        // another program. The real number is known only from the message that is read next.
        ASSERT_TRUE(m_serve.waitForStarted());
        static const QRegularExpression address(QStringLiteral("web pages at http://127\\.0\\.0\\.1:(\\d+)/"));
        ASSERT_TRUE(waitUntil(
            [&] {
                // The message can arrive in pieces, so the output is collected and the whole of it
                // is searched again on each try. The port doubles as the sign of success, 0
                // meaning not found yet.
                m_err += m_serve.readAllStandardError();
                const QRegularExpressionMatch match = address.match(QString::fromUtf8(m_err));
                m_port = match.hasMatch() ? quint16(match.captured(1).toUInt()) : 0;
                return m_port != 0;
            },
            30000))
            << m_err.toStdString();
        // Read only after the address was announced, when the web view is up and its token file
        // has been written.
        m_token = testsupport::readFile(file(QStringLiteral("web-token"))).trimmed();
    }

    // Uses the token read when serve started. It does not follow a later change of the file, which
    // the token test relies on to offer the old one.
    QByteArray bearer() const { return "Authorization: Bearer " + m_token; }
    // Reading drains the process's buffer, so the text is added to what earlier calls got. Each
    // call returns everything since the start, which lets tests count lines or look for the same
    // one twice.
    QByteArray out()
    {
        m_out += m_serve.readAllStandardOutput();
        return m_out;
    }

    LoopbackServer m_service;
    QProcess m_serve;
    QByteArray m_err;
    QByteArray m_out;
    QByteArray m_token;
    quint16 m_port = 0;
};

TEST_F(WebViewTest, Web_EveryRouteWithoutTheTokenIsRefusedWith401AndNothingElse)
{
    startServe();
    ASSERT_EQ(m_token.size(), 64);
    // Qt keeps the rights of owner, user, group and others in one hexadecimal digit each, so
    // 0x0077 covers group and others. None of their read, write and execute bits may be set.
    EXPECT_EQ(QFile(file(QStringLiteral("web-token"))).permissions() & 0x0077, 0) << "readable by others";
    // Changes only the first character, so the wrong token still has the right length and the
    // right end.
    QByteArray wrong = m_token;
    wrong[0] = wrong[0] == 'a' ? 'b' : 'a';
    const QList<QList<QByteArray>> credentials = {
        {}, {"Authorization: Bearer " + wrong}, {"Cookie: promptwright_token=" + wrong}, {"Authorization: Basic eA=="}};
    // The routes include an unknown one, which must also give 401 and not 404: without the token a
    // caller does not learn which addresses exist.
    const QList<QPair<QByteArray, QByteArray>> routes = {
        {"GET", "/"}, {"GET", "/history"}, {"GET", "/runs/1"}, {"GET", "/static/web.js"}, {"GET", "/api/tasks"},
        {"GET", "/api/today"}, {"GET", "/api/history?task=x"}, {"GET", "/api/history/1"}, {"GET", "/nowhere"},
        {"POST", "/api/tasks/Morning%20news/run"}, {"POST", "/api/tasks/Morning%20news/enabled"},
        {"GET", "/?token=" + wrong}};
    for (const QList<QByteArray> &given : credentials) {
        for (const auto &[method, path] : routes) {
            // All 48 pairs are tried. The X-Promptwright header is sent with each, so that a POST
            // cannot be turned down with 403 for lacking it and the 401 can come only from the
            // token.
            const HttpReply reply = exchange(m_port, request(method, path, given + QList<QByteArray>{"X-Promptwright: 1"}));
            EXPECT_EQ(reply.status, 401) << method.toStdString() << ' ' << path.toStdString();
            EXPECT_FALSE(reply.body.contains("Morning")) << reply.body.toStdString();
            EXPECT_TRUE(reply.header("Set-Cookie").isEmpty());
        }
    }
    // The POST routes above name a real task. Had one of them got through, its run would show up
    // in serve's output.
    EXPECT_FALSE(out().contains("Morning news")) << "nothing was queued";

    // The one-time link sets the cookie and leads to the address without the token.
    const HttpReply link = exchange(m_port, request("GET", "/?token=" + m_token));
    // A redirect with 303 makes the browser fetch "/" with a GET, and the token drops out of the
    // address shown.
    EXPECT_EQ(link.status, 303);
    EXPECT_EQ(link.header("Location"), "/");
    const QByteArray cookie = link.header("Set-Cookie");
    // The semicolon closes the value, so the cookie must hold the token and nothing after it.
    EXPECT_TRUE(cookie.startsWith("promptwright_token=" + m_token + ';')) << cookie.toStdString();
    EXPECT_TRUE(cookie.contains("HttpOnly"));
    EXPECT_TRUE(cookie.contains("SameSite=Strict"));
    const HttpReply tasks =
        exchange(m_port, request("GET", "/api/tasks", {"Cookie: other=1; " + cookie.left(cookie.indexOf(';'))}));
    EXPECT_EQ(tasks.status, 200);
    const QJsonArray list = QJsonDocument::fromJson(tasks.body).array();
    ASSERT_EQ(list.size(), 1) << tasks.body.toStdString();
    EXPECT_EQ(list[0][QStringLiteral("name")].toString(), QStringLiteral("Morning news"));
    // The task's lastRun is empty, so there is no time to count its 5 minutes from, and the
    // schedule waits for a first run by hand.
    EXPECT_EQ(list[0][QStringLiteral("nextRun")].toString(), QStringLiteral("after Run Task"));
    EXPECT_EQ(exchange(m_port, request("GET", "/", {bearer()})).status, 200);

    // A new token shuts the old one out of the running serve.
    CommandResult renewed = promptwright({QStringLiteral("serve"), QStringLiteral("--data"), data(),
                                          QStringLiteral("--web-new-token")});
    EXPECT_EQ(renewed.exitCode, 0) << renewed.err.toStdString();
    const QByteArray newToken = testsupport::readFile(file(QStringLiteral("web-token"))).trimmed();
    EXPECT_NE(newToken, m_token);
    // The running serve picks up the new token by itself but maybe not at once, so the old one is
    // tried until it is refused.
    EXPECT_TRUE(waitUntil([&] { return exchange(m_port, request("GET", "/api/tasks", {bearer()})).status == 401; },
                          10000));
    EXPECT_EQ(exchange(m_port, request("GET", "/api/tasks", {"Authorization: Bearer " + newToken})).status, 200);
}

TEST_F(WebViewTest, Web_RunStartedFromTheApiLandsInTheHistoryAndOnItsPage)
{
    startServe();
    const HttpReply queued =
        exchange(m_port, request("POST", "/api/tasks/Morning%20news/run", {bearer(), "X-Promptwright: 1"}));
    ASSERT_EQ(queued.status, 202) << queued.body.toStdString();
    // The id is a string and counts serve's queue. It is the same 1 that stands in the second
    // column of the output line checked below.
    EXPECT_EQ(QJsonDocument::fromJson(queued.body)[QStringLiteral("id")].toString(), QStringLiteral("1"));

    QJsonObject run;
    // The POST only queues the run, so the history is asked until the record says Finished. The
    // lambda stores the row in run, which the checks after it use.
    ASSERT_TRUE(waitUntil(
        [&] {
            const HttpReply history =
                exchange(m_port, request("GET", "/api/history?task=Morning%20news&search=hello&limit=5", {bearer()}));
            const QJsonArray rows = QJsonDocument::fromJson(history.body).array();
            run = rows.isEmpty() ? QJsonObject() : rows[0].toObject();
            return run.value(QStringLiteral("status")) == QStringLiteral("Finished");
        },
        30000))
        << out().toStdString() << m_err.toStdString();
    // The search was for "hello" and the answer has "Hello there", so this row also shows that the
    // search ignores case.
    EXPECT_EQ(run.value(QStringLiteral("answer")).toString(), QStringLiteral("Hello there"));
    EXPECT_EQ(run.value(QStringLiteral("origin")).toString(), QStringLiteral("task"));
    // The task's relative output path ends up under the data folder, which is also where serve was
    // told to work.
    EXPECT_EQ(testsupport::readFile(file(QStringLiteral("out/news.md"))), "Hello there\r\n");
    // Waited for separately, because the line on standard output may reach the test later than the
    // record in the history.
    EXPECT_TRUE(waitUntil([&] { return out().contains("\t1\tMorning news\tLocal\tFinished\t"); }, 10000));
    // Stamped as Run Task stamps it.
    const QJsonArray tasks = QJsonDocument::fromJson(exchange(m_port, request("GET", "/api/tasks", {bearer()})).body).array();
    EXPECT_FALSE(tasks[0][QStringLiteral("lastRun")].toString().isEmpty());
    EXPECT_EQ(tasks[0][QStringLiteral("lastResult")].toString(), QStringLiteral("Finished"));

    // The filters: the names the history holds, and a time or model that matches nothing.
    const QJsonObject names =
        QJsonDocument::fromJson(exchange(m_port, request("GET", "/api/history/filters", {bearer()})).body).object();
    EXPECT_EQ(names.value(QStringLiteral("tasks")).toArray(), QJsonArray{QStringLiteral("Morning news")});
    EXPECT_EQ(names.value(QStringLiteral("models")).toArray(), QJsonArray{QStringLiteral("Local")});
    // The first query combines three filters that all fit the run and finds it. Each of the others
    // has one value that fits nothing and must give an empty list, not an error.
    for (const auto &[query, rows] : QList<QPair<QByteArray, qsizetype>>{
             {"hours=1&model=Local&status=Finished", 1}, {"model=Other", 0}, {"search=nothing", 0}, {"status=Failed", 0}}) {
        const HttpReply found = exchange(m_port, request("GET", "/api/history?" + query, {bearer()}));
        EXPECT_EQ(QJsonDocument::fromJson(found.body).array().size(), rows) << query.toStdString();
    }

    // The history's id is a number and is taken from the row, since it is not the queue's id that
    // the POST returned.
    const QByteArray id = QByteArray::number(run.value(QStringLiteral("id")).toInteger());
    const HttpReply one = exchange(m_port, request("GET", "/api/history/" + id, {bearer()}));
    EXPECT_EQ(one.status, 200);
    EXPECT_EQ(QJsonDocument::fromJson(one.body)[QStringLiteral("prompt")].toString(), QStringLiteral("news"));
    const HttpReply page = exchange(m_port, request("GET", "/runs/" + id, {bearer()}));
    EXPECT_EQ(page.status, 200);
    // The answer's plain text is shown as a rendered paragraph.
    EXPECT_TRUE(page.body.contains("<p>Hello there</p>")) << page.body.toStdString();
    EXPECT_TRUE(page.header("Content-Security-Policy").contains("script-src 'self'"));

    // Errors are JSON with their status.
    const QList<std::tuple<QByteArray, QByteArray, QByteArray, int>> errors = {
        {"POST", "/api/tasks/Nobody/run", {}, 404},
        {"GET", "/api/tasks/Morning%20news/run", {}, 405},
        {"GET", "/api/history/abc", {}, 400},
        {"GET", "/api/history/999", {}, 404},
        {"GET", "/api/history?limit=0", {}, 400},
        {"GET", "/api/history?hours=-3", {}, 400},
        {"GET", "/api/nothing", {}, 404},
        {"POST", "/api/tasks/%FF%FE/run", {}, 400},
        {"POST", "/api/tasks/Morning%20news/enabled", "{\"enabled\": 1}", 400},
        {"POST", "/api/tasks/Morning%20news/enabled", "not json", 400},
        {"POST", "/api/tasks/Morning%20news/enabled", QByteArray(70 * 1024, ' ') + "{}", 413},
        {"POST", "/api/tasks/Morning%20news/enabled", QByteArray(200 * 1024, ' ') + "{}", 413},
    };
    // Every request carries a valid token and the X-Promptwright header, so each gets past those
    // two checks and fails for its own reason. %FF%FE is not valid UTF-8, a 1 is not accepted as a
    // boolean, and bodies of 70 and 200 KB are both too large.
    for (const auto &[method, path, body, status] : errors) {
        const HttpReply reply = exchange(m_port, request(method, path, {bearer(), "X-Promptwright: 1"}, body));
        EXPECT_EQ(reply.status, status) << method.toStdString() << ' ' << path.toStdString();
        EXPECT_TRUE(QJsonDocument::fromJson(reply.body)[QStringLiteral("error")].isString()) << reply.body.toStdString();
    }
    const HttpReply off = exchange(m_port, request("POST", "/api/tasks/Morning%20news/enabled",
                                                   {bearer(), "X-Promptwright: 1"}, R"({"enabled": false})"));
    EXPECT_EQ(off.status, 200);
    // The switch is written to tasks.json and not just held in memory, so it outlives this serve.
    EXPECT_TRUE(testsupport::readFile(file(QStringLiteral("tasks.json"))).contains("\"enabled\": false"));
}

TEST_F(WebViewTest, Web_RunNowRunsTheTaskWholeWithItsSchema)
{
    // A task with everything a run can carry: Run now queues it as Run Task and the schedule do.
    testsupport::writeFile(file(QStringLiteral("tasks.json")),
                           R"([{"name": "Weather", "model": "Local", "prompt": "weather", "inputImageAudio": "",
                               "outputFile": "!out/weather.json", "minutes": 5, "lastRun": "",
                               "system": "Answer in one line.", "schema": "{\"type\": \"object\"}"}])");
    startServe();
    const HttpReply queued = exchange(m_port, request("POST", "/api/tasks/Weather/run", {bearer(), "X-Promptwright: 1"}));
    ASSERT_EQ(queued.status, 202) << queued.body.toStdString();
    // Waits only until the model service has been asked, because the request body is all this test
    // looks at. The canned answer is plain text, so how the run ends does not matter here.
    ASSERT_TRUE(waitUntil([&] { return !m_service.requests().empty(); }, 30000)) << m_err.toStdString();
    const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(m_service.requests().front().body)).object();
    // In the Responses protocol the system text travels in instructions, apart from the prompt.
    EXPECT_EQ(body.value(QStringLiteral("instructions")).toString(), QStringLiteral("Answer in one line."));
    // The schema was stored in the task as JSON text and must arrive as a format of type
    // json_schema.
    EXPECT_EQ(body.value(QStringLiteral("text")).toObject().value(QStringLiteral("format")).toObject().value(
                  QStringLiteral("type")),
              QStringLiteral("json_schema"))
        << QJsonDocument(body).toJson().toStdString();
}

TEST_F(WebViewTest, Web_CrossSitePostIsRefusedAndRunsNothing)
{
    startServe();
    const QByteArray cookie = "Cookie: promptwright_token=" + m_token;
    // A valid login alone is not enough for a POST. With the cookie, a foreign origin, a null one
    // and none at all are refused; a bearer token without the X-Promptwright header is refused as
    // well.
    const QList<QPair<QList<QByteArray>, int>> cases = {
        {{cookie, "Origin: http://evil.example"}, 403},
        {{cookie}, 403},
        {{cookie, "Origin: null"}, 403},
        {{bearer()}, 403},
    };
    for (const auto &[headers, status] : cases) {
        EXPECT_EQ(exchange(m_port, request("POST", "/api/tasks/Morning%20news/run", headers)).status, status);
    }
    EXPECT_EQ(exchange(m_port, request("POST", "/api/tasks/Morning%20news/enabled", {cookie, "Origin: http://evil.example"},
                                       R"({"enabled": true})"))
                  .status,
              403);
    EXPECT_FALSE(out().contains("Morning news"));
    // The task was written without an enabled member, so the absence of the word shows that the
    // refused request changed nothing on disk.
    EXPECT_FALSE(testsupport::readFile(file(QStringLiteral("tasks.json"))).contains("enabled"));
    // The page's own origin may.
    EXPECT_EQ(exchange(m_port, request("POST", "/api/tasks/Morning%20news/run", {cookie, "Origin: http://127.0.0.1"}))
                  .status,
              202);
}

TEST_F(WebViewTest, Web_AddressOffTheLoopbackIsRefusedWithoutTls)
{
    // These are the addresses that mean every interface, for IPv4 and IPv6. The brackets keep the
    // colons of the IPv6 address apart from the one before the port.
    for (const QString &address : {QStringLiteral("0.0.0.0:8765"), QStringLiteral("[::]:8765")}) {
        const CommandResult result =
            promptwright({QStringLiteral("serve"), QStringLiteral("--data"), data(), QStringLiteral("--web"), address});
        // serve ends by itself with code 2, so promptwright, which waits for the program to
        // finish, can be used in place of startProgram.
        EXPECT_EQ(result.exitCode, 2) << address.toStdString();
        EXPECT_TRUE(result.err.contains("--web-tls")) << result.err.toStdString();
        EXPECT_TRUE(result.err.contains("README")) << result.err.toStdString();
    }
    testsupport::writeFile(file(QStringLiteral("settings.ini")), "\xEF\xBB\xBF[Settings]\r\nWebAddress=0.0.0.0:8765\r\n");
    // No --web is given, so the address can come only from settings.ini. The same rule must hold
    // there, and the message names the address it refused.
    const CommandResult fromSettings = promptwright({QStringLiteral("serve"), QStringLiteral("--data"), data()});
    EXPECT_EQ(fromSettings.exitCode, 2);
    EXPECT_TRUE(fromSettings.err.contains("0.0.0.0")) << fromSettings.err.toStdString();
    // One value has no number, one has too many colons, and 70000 is above 65535, the highest
    // port. All three get the hint about the expected form.
    for (const QString &bad : {QStringLiteral("port"), QStringLiteral("1:2:3"), QStringLiteral("70000")}) {
        const CommandResult result =
            promptwright({QStringLiteral("serve"), QStringLiteral("--data"), data(), QStringLiteral("--web"), bad});
        EXPECT_EQ(result.exitCode, 2) << bad.toStdString();
        EXPECT_TRUE(result.err.contains("[ADDRESS:]PORT")) << result.err.toStdString();
    }
}

TEST_F(WebViewTest, Web_WithTlsAnswersOnlyOverHttpsAndMarksTheCookieSecure)
{
    QProcess openssl;
    // The command writes key.pem and cert.pem by relative names, so it has to run in the data
    // folder, where file() looks for them afterwards.
    openssl.setWorkingDirectory(data());
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                   QStringLiteral("-nodes"), QStringLiteral("-keyout"), QStringLiteral("key.pem"), QStringLiteral("-out"),
                   QStringLiteral("cert.pem"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=127.0.0.1")});
    // waitForFinished also returns false when the program could not be started. A machine without
    // openssl therefore skips the test and does not fail it.
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0) {
        GTEST_SKIP() << "openssl cannot make a certificate here";
    }
    // startServe is not used, because it waits for an http address and would time out on the https
    // one announced here.
    startProgram(m_serve, {QStringLiteral("serve"), QStringLiteral("--data"), data(), QStringLiteral("--web"),
                           QStringLiteral("127.0.0.1:0"), QStringLiteral("--web-tls"), file(QStringLiteral("cert.pem")),
                           file(QStringLiteral("key.pem"))});
    static const QRegularExpression address(QStringLiteral("web pages at https://127\\.0\\.0\\.1:(\\d+)/"));
    ASSERT_TRUE(waitUntil(
        [&] {
            m_err += m_serve.readAllStandardError();
            const QRegularExpressionMatch match = address.match(QString::fromUtf8(m_err));
            m_port = match.hasMatch() ? quint16(match.captured(1).toUInt()) : 0;
            return m_port != 0;
        },
        30000))
        << m_err.toStdString();
    const QByteArray token = testsupport::readFile(file(QStringLiteral("web-token"))).trimmed();

    QSslSocket socket;
    // The certificate was signed with its own key, so no authority vouches for it and a normal
    // check would break off the handshake.
    socket.setPeerVerifyMode(QSslSocket::VerifyNone);
    socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), m_port);
    ASSERT_TRUE(socket.waitForEncrypted(20000)) << socket.errorString().toStdString();
    socket.write(request("GET", "/?token=" + token));
    QByteArray answer;
    // Reads only up to the end of the headers, since the status line and the cookie are all that
    // is checked.
    while (!answer.contains("\r\n\r\n") && socket.waitForReadyRead(20000)) {
        answer += socket.readAll();
    }
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 303")) << answer.toStdString();
    EXPECT_TRUE(answer.contains("HttpOnly; SameSite=Strict; Secure")) << answer.toStdString();

    // Plain HTTP on the same port gets no page.
    const HttpReply plain = exchange(m_port, request("GET", "/api/tasks", {"Authorization: Bearer " + token}));
    // Whatever the server did with the unencrypted bytes, nothing that begins like an HTTP answer
    // came back, so exchange left the status at 0.
    EXPECT_EQ(plain.status, 0);
    EXPECT_FALSE(plain.body.contains("Morning"));
}

TEST_F(WebViewTest, Web_FloodOfConnectionsLeavesTheSchedulerRunning)
{
    // A task due at once: serve runs it while the flood is on.
    testsupport::writeFile(file(QStringLiteral("tasks.json")),
                           R"([{"name": "Evening", "model": "Local", "prompt": "evening", "inputImageAudio": "",
                               "outputFile": "!out/evening.md", "minutes": 5, "lastRun": "2020-01-01 00:00"},
                              {"name": "Morning news", "model": "Local", "prompt": "news", "inputImageAudio": "",
                               "outputFile": "!out/news.md", "minutes": 5, "lastRun": ""}])");
    // Replaces the reply from SetUp. The 1.5 seconds for each answer make the due task's run
    // overlap with the connections opened below.
    m_service.reply(CannedReply{200, ResponsesAnswer, "application/json", std::chrono::milliseconds(1500)}); // a run takes a while
    startServe();
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    // Connecting does not block, so all 200 attempts are under way before the first is waited for.
    // The sockets are held by pointer because a QTcpSocket can be neither copied nor moved.
    for (int i = 0; i < 200; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QStringLiteral("127.0.0.1"), m_port);
        sockets.push_back(std::move(socket));
    }
    for (int i = 0; i < 200; ++i) {
        QTcpSocket &socket = *sockets[size_t(i)];
        ASSERT_TRUE(socket.waitForConnected(10000)) << i;
        // Deals the sockets out in turn, 50 of each kind. The loops below find a kind again by
        // starting at its remainder and stepping by 4, so both must change together.
        switch (i % 4) {
        case 0: // stalls in its headers
            socket.write("GET /api/tasks HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthor");
            break;
        case 1: // not HTTP at all
            // The length is given because the bytes contain zeros, and a QByteArray made from the
            // bare literal would stop at the first.
            socket.write(QByteArray("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03 garbage\r\n\r\n", 24));
            break;
        case 2: // an ordinary request
            socket.write(request("GET", "/api/tasks", {bearer()}));
            break;
        case 3: // a body that never ends
            socket.write("POST /api/tasks/x/run HTTP/1.1\r\nHost: a\r\nContent-Length: 100000000\r\n\r\n");
            // 120 KB of the 100,000,000 bytes announced. The rest is not sent, so the server has
            // to decide without having the whole body.
            socket.write(QByteArray(120 * 1024, 'x'));
            break;
        }
        // No event loop runs in this test, so the written bytes are pushed to the system here and
        // do not sit in the socket's buffer until it is next waited on.
        socket.flush();
    }
    // Every ordinary request is answered while the others hang.
    for (int i = 2; i < 200; i += 4) {
        QTcpSocket &socket = *sockets[size_t(i)];
        QByteArray answer;
        // "}]" is how the JSON list of tasks ends, so it serves as the mark of a complete answer.
        while (!answer.contains("}]") && socket.waitForReadyRead(20000)) {
            answer += socket.readAll();
        }
        EXPECT_TRUE(answer.startsWith("HTTP/1.1 200")) << i << answer.left(40).toStdString();
    }
    // The oversized bodies are refused: answered with 413, or dropped while they were still being sent.
    for (int i = 3; i < 200; i += 4) {
        QTcpSocket &socket = *sockets[size_t(i)];
        QByteArray answer = socket.readAll();
        // Waits only while nothing has come and the connection is open. One that was closed
        // without an answer ends the loop at once and does not cost 20 seconds.
        while (answer.isEmpty() && socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(20000)) {
            answer += socket.readAll();
        }
        // A server that closes while data is still coming in can reset the connection and lose its
        // own answer on the way. An empty answer therefore passes, but only if the connection is
        // no longer open.
        EXPECT_TRUE(answer.startsWith("HTTP/1.1 413") || (answer.isEmpty() && socket.state() != QAbstractSocket::ConnectedState))
            << i << answer.left(40).toStdString();
    }
    // The due task ran and so did the one queued from the page meanwhile, with the stalled
    // connections still open.
    EXPECT_EQ(exchange(m_port, request("POST", "/api/tasks/Morning%20news/run", {bearer(), "X-Promptwright: 1"})).status,
              202);
    // Two runs must finish: Evening, overdue since its lastRun in 2020, and Morning news, queued
    // just above. out() returns all output so far, so a run that finished during the flood is
    // counted too.
    ASSERT_TRUE(waitUntil([&] { return out().count("\tFinished\t") == 2; }, 30000))
        << out().toStdString() << (m_err + m_serve.readAllStandardError()).toStdString();
    // Counted right after the runs finished. If no stalled connection were left open, the runs
    // might merely have waited for them to go, and the test would show nothing about that.
    int stalledOpen = 0;
    for (int i = 0; i < 200; i += 4) {
        stalledOpen += sockets[size_t(i)]->state() == QAbstractSocket::ConnectedState ? 1 : 0;
    }
    EXPECT_GT(stalledOpen, 0) << "the runs did not wait for the stalled connections to be dropped";
    // The stalled ones are dropped in the end, on the server's side.
    for (int i = 0; i < 200; i += 4) {
        QTcpSocket &socket = *sockets[size_t(i)];
        // The state is checked first because waitForDisconnected returns false for a socket that
        // is already unconnected. The others get up to 40 seconds for the server to close them.
        EXPECT_TRUE(socket.state() != QAbstractSocket::ConnectedState || socket.waitForDisconnected(40000)) << i;
    }
    // After the flood the process must still be alive and must still answer an ordinary request on
    // a new connection.
    EXPECT_EQ(m_serve.state(), QProcess::Running);
    EXPECT_EQ(exchange(m_port, request("GET", "/api/tasks", {bearer()})).status, 200);
}

} // namespace

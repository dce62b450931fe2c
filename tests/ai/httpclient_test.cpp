// The transport under the service calls: refused connections, silence, slow answers, unusable
// addresses, and that the key never shows in an error.
#include "ai/httpclient.h"
#include "ai/sendprompt.h"
#include "config/error.h"
#include "tests/ai/loopbackserver.h"

#include <gtest/gtest.h>

using testsupport::CannedReply;
using testsupport::LoopbackServer;

namespace {

const QString SecretKey = QStringLiteral("sk-SECRET-4711");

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

QString sendTo(const QString &apiUrl, int responseTimeoutSeconds = 5)
{
    return errorOf([&] {
        SendPrompt(apiUrl, SecretKey, QStringLiteral("m"), QStringLiteral("10"), QStringLiteral("0.1"),
                   QStringLiteral("p"), QString(), 2, responseTimeoutSeconds);
    });
}

TEST(HttpClientTest, SendPrompt_ClosedPort_RaisesTheClientsMessageWithoutTheKey)
{
    const QString message = sendTo(QStringLiteral("http://127.0.0.1:%1").arg(testsupport::closedLoopbackPort()));
    EXPECT_TRUE(message.contains(QStringLiteral("onnect"))) << message.toStdString();
    EXPECT_FALSE(message.contains(SecretKey));
}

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
    client.setResponseTimeout(500);
    EXPECT_THROW(client.get(server.url()), AppError);
}

TEST(HttpClientTest, Requests_AddressesOtherThanHttpOrHttps_AreRefused)
{
    LoopbackServer server;
    const int port = server.port();
    for (const QString &url :
         {QString(), QStringLiteral("file:///etc/passwd"), QStringLiteral("ftp://127.0.0.1:%1/").arg(port),
          QStringLiteral("gopher://127.0.0.1:%1/").arg(port)}) {
        EXPECT_FALSE(sendTo(url).isEmpty()) << url.toStdString();
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST(HttpClientTest, SetHeader_ValueWithLineBreak_RaisesWithoutRepeatingTheValue)
{
    HttpClient client;
    const QString message = errorOf([&] { client.setHeader(QStringLiteral("x-api-key"), SecretKey + u'\n'); });
    EXPECT_FALSE(message.contains(SecretKey));
    EXPECT_FALSE(errorOf([&] {
                     SendPrompt(QStringLiteral("http://127.0.0.1:1"), SecretKey + QStringLiteral("\r\nX-Evil: 1"),
                                QStringLiteral("m"), QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("p"),
                                QString(), 1, 1);
                 }).contains(SecretKey));
}

TEST(HttpClientTest, Post_ReportsStatusContentTypeAndRawBody)
{
    LoopbackServer server;
    server.reply({503, std::string("\x00\xff", 2), "application/octet-stream"});
    HttpClient client;
    const HttpResponse response = client.post(server.url(), QByteArrayView("x"));
    EXPECT_EQ(response.status, 503);
    EXPECT_EQ(response.contentType, "application/octet-stream");
    EXPECT_EQ(response.body, QByteArray("\x00\xff", 2));
}

} // namespace

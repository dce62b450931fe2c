// Model discovery: which addresses are asked, the GET itself, and the two list shapes.
#include "ai/modeldiscovery.h"
#include "config/error.h"
#include "tests/ai/loopbackserver.h"

#include <gtest/gtest.h>

using testsupport::CannedReply;
using testsupport::LoopbackServer;

namespace {

TEST(ModelDiscoveryTest, UrlBaseAddress_KeepsSchemeHostAndNamedPortOnly)
{
    const std::pair<const char *, const char *> cases[] = {
        {"http://127.0.0.1:11434", "http://127.0.0.1:11434"},
        {"http://localhost:1234/v1", "http://localhost:1234"},
        {"https://api.example.org/v1/chat?x=1#top", "https://api.example.org"},
        {"https://user:secret@api.example.org:8443/v1", "https://api.example.org:8443"},
        {"http://example.org:80/", "http://example.org:80"},
        {"http://[::1]:8080/v1", "http://[::1]:8080"},
        {"localhost:11434", "http://localhost:11434"},
    };
    for (const auto &[url, expected] : cases) {
        EXPECT_EQ(UrlBaseAddress(QString::fromUtf8(url)), QString::fromUtf8(expected)) << url;
    }
}

TEST(ModelDiscoveryTest, ModelListAddresses_FollowsTheServiceTable)
{
    const auto addresses = [](const char *url) {
        QStringList result;
        for (const ModelListAddress &address : ModelListAddresses(QString::fromUtf8(url))) {
            result.append(address.url + (address.showErrors ? QStringLiteral(" +") : QStringLiteral(" -")));
        }
        return result.join(u'|');
    };
    EXPECT_EQ(addresses("https://api.OpenAI.com/v1"), QStringLiteral("https://api.openai.com/v1/models +"));
    EXPECT_EQ(addresses("https://proxy.example/openai.com/anthropic.com"),
              QStringLiteral("https://api.openai.com/v1/models +"));
    EXPECT_EQ(addresses("https://api.anthropic.com"), QStringLiteral("https://api.anthropic.com/v1/models +"));
    EXPECT_EQ(addresses("https://generativelanguage.googleapis.com/v1beta/openai"),
              QStringLiteral("https://generativelanguage.googleapis.com/v1beta/models +"));
    EXPECT_EQ(addresses("http://127.0.0.1:11434/v1"),
              QStringLiteral("http://127.0.0.1:11434/v1/models -|http://127.0.0.1:11434/api/tags +"));
}

TEST(ModelDiscoveryTest, ParseModelNames_ReadsNamesOfTheModelsArray)
{
    EXPECT_EQ(
        ParseModelNames(QStringLiteral(
            R"({"models": [{"name": "llama3:8b"}, {"name": null}, {"name": ""}, {"model": "x"}, {"name": "qwen"}]})")),
        QStringLiteral("llama3:8b\r\nqwen"));
    EXPECT_EQ(ParseModelNames(QStringLiteral(R"({"data": [{"id": "a"}]})")), QString());
    EXPECT_EQ(ParseModelNames(QStringLiteral("[1]")), QString());
    EXPECT_EQ(ParseModelNames(QStringLiteral("<html>404</html>")), QString());
}

TEST(ModelDiscoveryTest, ParseModelIds_ReadsIdsAndRefusesIncompleteLists)
{
    EXPECT_EQ(ParseModelIds(QStringLiteral(R"({"data": [{"id": "gpt-4.1"}, {"id": "o3"}, {"id": "gpt-4.1"}]})")),
              QStringLiteral("gpt-4.1\r\no3\r\ngpt-4.1"));
    EXPECT_EQ(ParseModelIds(QStringLiteral(R"({"error": "bad key"})")), QString());
    EXPECT_EQ(ParseModelIds(QStringLiteral("not json")), QString());
    EXPECT_THROW(ParseModelIds(QStringLiteral(R"({"data": [{"id": "a"}, {"name": "b"}]})")), AppError);
    EXPECT_THROW(ParseModelIds(QStringLiteral(R"(["a"])")), AppError);
}

struct FetchCase
{
    const char *name;
    int status;
    const char *body;
    const char *expectedList;
};

void PrintTo(const FetchCase &c, std::ostream *out)
{
    *out << c.name;
}

class FetchModelListTest : public ::testing::TestWithParam<FetchCase>
{
};

TEST_P(FetchModelListTest, FetchModelList_ReadsNamesThenIds)
{
    const FetchCase &c = GetParam();
    LoopbackServer server;
    server.reply({c.status, c.body});
    const ModelListAnswer answer =
        FetchModelList(server.url() + QStringLiteral("/v1/models"), QStringLiteral("k"), 5, 5);
    EXPECT_EQ(answer.list, QString::fromUtf8(c.expectedList));
    EXPECT_EQ(answer.body, QString::fromUtf8(c.body));
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, FetchModelListTest,
    ::testing::Values(
        FetchCase{"Ids", 200, R"({"object": "list", "data": [{"id": "a"}, {"id": "b"}]})", "a\r\nb"},
        FetchCase{"NamesWinOverIds", 200, R"({"models": [{"name": "n"}], "data": [{"id": "i"}]})", "n"},
        FetchCase{"NamelessModelsFallBackToIds", 200, R"({"models": [{"model": "n"}], "data": [{"id": "i"}]})", "i"},
        FetchCase{"ErrorObjectGivesEmptyListAndBody", 401, R"({"error": {"message": "Incorrect API key"}})", ""}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ModelDiscoveryTest, FetchModelList_LocalServer_AnswersOnTagsAfterA404)
{
    LoopbackServer server;
    server.reply("/api/tags", {200, R"({"models": [{"name": "llama3.2:latest"}, {"name": "qwen3:4b"}]})"});
    const QList<ModelListAddress> addresses = ModelListAddresses(server.url() + QStringLiteral("/v1"));
    ASSERT_EQ(addresses.size(), 2);

    const ModelListAnswer first = FetchModelList(addresses[0].url, QStringLiteral("k"), 5, 5);
    EXPECT_TRUE(first.list.isEmpty());
    EXPECT_EQ(first.body, QStringLiteral("not found"));
    const ModelListAnswer second = FetchModelList(addresses[1].url, QStringLiteral("k"), 5, 5);
    EXPECT_EQ(second.list, QStringLiteral("llama3.2:latest\r\nqwen3:4b"));

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2U);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, "/v1/models");
    EXPECT_EQ(requests[1].path, "/api/tags");
    EXPECT_EQ(requests[1].header("Authorization").second, "Bearer k");
    EXPECT_EQ(requests[1].header("Content-Type").second, "application/json");
}

TEST(ModelDiscoveryTest, FetchModelList_HeadersFollowTheEndpointsService)
{
    LoopbackServer server;
    server.reply({200, R"({"data": []})"});
    FetchModelList(server.url() + QStringLiteral("/Anthropic.com/v1/models"), QStringLiteral("sk-ant"), 5, 5);
    const testsupport::RecordedRequest request = server.onlyRequest();
    EXPECT_EQ(request.header("x-api-key").second, "sk-ant");
    EXPECT_EQ(request.header("anthropic-version").second, "2023-06-01");
    EXPECT_FALSE(request.header("Authorization").first);
}

TEST(ModelDiscoveryTest, FetchModelList_TransportFailureAndBadStructure_Raise)
{
    EXPECT_THROW(FetchModelList(QStringLiteral("http://127.0.0.1:%1/v1/models").arg(testsupport::closedLoopbackPort()),
                                QStringLiteral("k"), 2, 2),
                 AppError);
    LoopbackServer server;
    server.reply({200, R"({"data": [{"name": "no id"}]})"});
    EXPECT_THROW(FetchModelList(server.url(), QStringLiteral("k"), 5, 5), AppError);
}

} // namespace

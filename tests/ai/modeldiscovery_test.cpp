// Model discovery: which addresses are asked, the GET itself, and the two list shapes.
#include "ai/modeldiscovery.h"
#include "base/error.h"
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
    // A cloud service's address is asked as typed, a gateway's path kept, as the requests go.
    EXPECT_EQ(addresses("https://api.OpenAI.com/"), QStringLiteral("https://api.OpenAI.com/v1/models +"));
    EXPECT_EQ(addresses("https://gateway.example/openai.com/anthropic.com"),
              QStringLiteral("https://gateway.example/openai.com/anthropic.com/v1/models +"));
    EXPECT_EQ(addresses(" https://api.anthropic.com"), QStringLiteral("https://api.anthropic.com/v1/models +"));
    EXPECT_EQ(addresses("https://proxy.example/gemini/generativelanguage.googleapis.com"),
              QStringLiteral("https://proxy.example/gemini/generativelanguage.googleapis.com/v1beta/models +"));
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

struct PagedCase
{
    const char *name;
    ApiChoice choice; // whose cursor the pages follow
    const char *firstPath;
    std::vector<std::pair<std::string, std::string>> pages; // target, body
    const char *expectedList;
};

void PrintTo(const PagedCase &c, std::ostream *out)
{
    *out << c.name;
}

class PagedModelListTest : public ::testing::TestWithParam<PagedCase>
{
};

TEST_P(PagedModelListTest, FetchModelList_FollowsThePagesToTheEnd)
{
    const PagedCase &c = GetParam();
    LoopbackServer server;
    std::vector<std::string> expectedTargets;
    for (const auto &[target, body] : c.pages) {
        server.reply(target, {200, body});
        expectedTargets.push_back(target);
    }
    const ModelListAnswer answer =
        FetchModelList(server.url() + QString::fromUtf8(c.firstPath), QStringLiteral("k"), 5, 5, c.choice);
    EXPECT_EQ(answer.list, QString::fromUtf8(c.expectedList));
    std::vector<std::string> targets;
    for (const testsupport::RecordedRequest &request : server.requests()) {
        targets.push_back(request.target);
    }
    EXPECT_EQ(targets, expectedTargets);
}

INSTANTIATE_TEST_SUITE_P(
    Services, PagedModelListTest,
    ::testing::Values(
        PagedCase{"AnthropicHasMoreAndLastId",
                  ApiChoice::AnthropicMessages,
                  "/v1/models",
                  {{"/v1/models", R"({"data": [{"id": "a"}, {"id": "b"}], "has_more": true, "last_id": "b"})"},
                   {"/v1/models?after_id=b", R"({"data": [{"id": "c"}], "has_more": true, "last_id": "c"})"},
                   {"/v1/models?after_id=c", R"({"data": [{"id": "d"}], "has_more": false, "last_id": "d"})"}},
                  "a\r\nb\r\nc\r\nd"},
        PagedCase{
            "GeminiNextPageToken",
            ApiChoice::GeminiChatCompletions,
            "/v1beta/models",
            {{"/v1beta/models", R"({"models": [{"name": "models/g1"}], "nextPageToken": "t+/="})"},
             {"/v1beta/models?pageToken=t%2B%2F%3D", R"({"models": [{"name": "models/g2"}], "nextPageToken": ""})"}},
            "models/g1\r\nmodels/g2"},
        PagedCase{"OpenAIHasMoreAndLastIdAsAfter",
                  ApiChoice::OpenAIResponses,
                  "/v1/models",
                  {{"/v1/models", R"({"object": "list", "data": [{"id": "a"}, {"id": "b"}], "has_more": true,
                     "first_id": "a", "last_id": "b"})"},
                   {"/v1/models?after=b", R"({"object": "list", "data": [{"id": "c"}], "has_more": false})"}},
                  "a\r\nb\r\nc"},
        PagedCase{"OpenAIHasMoreWithoutLastIdFollowsTheLastId",
                  ApiChoice::OpenAIChatCompletions,
                  "/v1/models",
                  {{"/v1/models", R"({"data": [{"id": "a"}], "has_more": true})"},
                   {"/v1/models?after=a", R"({"data": [{"id": "b"}], "has_more": false})"}},
                  "a\r\nb"},
        // A server that ignores the cursor answers the first page again: asked once more, listed once.
        PagedCase{"ServerIgnoringTheCursorEndsAtTheRepeatedPage",
                  ApiChoice::OpenAIResponses,
                  "/v1/models",
                  {{"/v1/models", R"({"data": [{"id": "a"}, {"id": "b"}], "has_more": true, "last_id": "b"})"},
                   {"/v1/models?after=b", R"({"data": [{"id": "a"}, {"id": "b"}], "has_more": true, "last_id": "b"})"}},
                  "a\r\nb"},
        PagedCase{"ModelOnTwoPagesIsListedOnce",
                  ApiChoice::AnthropicMessages,
                  "/v1/models",
                  {{"/v1/models", R"({"data": [{"id": "a"}, {"id": "b"}], "has_more": true, "last_id": "b"})"},
                   {"/v1/models?after_id=b", R"({"data": [{"id": "b"}, {"id": "c"}], "has_more": false})"}},
                  "a\r\nb\r\nc"},
        PagedCase{"QueryOfTheAddressIsKept",
                  ApiChoice::AnthropicMessages,
                  "/v1/models?limit=1",
                  {{"/v1/models?limit=1", R"({"data": [{"id": "a"}], "has_more": true, "last_id": "a"})"},
                   {"/v1/models?limit=1&after_id=a", R"({"data": [{"id": "b"}], "has_more": false})"}},
                  "a\r\nb"},
        PagedCase{"AnthropicHasMoreWithoutLastIdEnds",
                  ApiChoice::AnthropicMessages,
                  "/v1/models",
                  {{"/v1/models", R"({"data": [{"id": "a"}], "has_more": true})"}},
                  "a"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ModelDiscoveryTest, FetchModelList_CursorThatStandsStill_EndsTheWalk)
{
    // Every page names the same cursor, with models of its own: the second page is the last one asked.
    LoopbackServer server;
    server.reply("/v1/models", {200, R"({"data": [{"id": "a"}], "has_more": true, "last_id": "z"})"});
    server.reply("/v1/models?after_id=z", {200, R"({"data": [{"id": "b"}], "has_more": true, "last_id": "z"})"});
    const ModelListAnswer answer = FetchModelList(server.url() + QStringLiteral("/v1/models"), QStringLiteral("k"),
                                                  5, 5, ApiChoice::AnthropicMessages);
    EXPECT_EQ(server.requests().size(), 2U);
    EXPECT_EQ(answer.list, QStringLiteral("a\r\nb"));
}

TEST(ModelDiscoveryTest, FetchModelList_LaterPageWithErrorStatus_Raises)
{
    LoopbackServer server;
    server.reply("/v1/models", {200, R"({"data": [{"id": "a"}], "has_more": true, "last_id": "a"})"});
    server.reply("/v1/models?after=a", {429, R"({"error": "rate limited"})"});
    try {
        FetchModelList(server.url() + QStringLiteral("/v1/models"), QStringLiteral("k"), 5, 5);
        ADD_FAILURE() << "no AppError raised";
    } catch (const AppError &error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("429"))) << error.message().toStdString();
        EXPECT_TRUE(error.message().contains(QStringLiteral("rate limited"))) << error.message().toStdString();
    }
}

} // namespace

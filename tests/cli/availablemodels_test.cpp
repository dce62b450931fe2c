// "promptwright models available NAME" through the built program, against loopback services: the
// typed address asked, every page of a paged list once, the JSON form, and a service that refuses.
#include "tests/cli/clifixture.h"

#include <QJsonArray>

namespace {

// Every test stores one model named M that points at its own loopback server, then starts the
// built program and judges it by exit code, output bytes and the requests the server recorded.
// writeModel has to run before available, because the child process finds M only through
// models.json in the data folder.
class AvailableModelsTest : public CliTest
{
protected:
    // Hides the fixture's writeModel, which cannot set the protocol.
    void writeModel(const QString &url, ApiChoice api = ApiChoice::Automatic)
    {
        ModelStore store(file(QStringLiteral("models.json")));
        TModelConfig model{QStringLiteral("M"), url,  QStringLiteral("sk-list-key-123"), QStringLiteral("tiny"),
                           QStringLiteral("0.5"), 100, 5, 10};
        model.Api = api;
        store.AddModel(model);
        store.SaveModels();
    }

    CommandResult available(const QStringList &more = {})
    {
        return promptwright(QStringList{QStringLiteral("models"), QStringLiteral("available"), QStringLiteral("M"),
                                        QStringLiteral("-d"), data()} +
                            more);
    }
};

TEST_F(AvailableModelsTest, GatewayWithAPath_IsAskedAsTypedAndEveryPageOnce)
{
    // A gateway in front of OpenAI, under a path of its own; its second page repeats the first, as a
    // server that ignores the cursor does.
    testsupport::LoopbackServer server;
    // The cursor for the next page is the last_id of this one, so gpt-5-mini turns into
    // ?after=gpt-5-mini below.
    server.reply("/gateway/openai.com/v1/models",
                 {200, R"({"object": "list", "data": [{"id": "gpt-5"}, {"id": "gpt-5-mini"}], "has_more": true,
                           "last_id": "gpt-5-mini"})"});
    server.reply("/gateway/openai.com/v1/models?after=gpt-5-mini",
                 {200, R"({"object": "list", "data": [{"id": "gpt-5-mini"}, {"id": "o3"}], "has_more": true,
                           "last_id": "o3"})"});
    // This page brings no new name and repeats the cursor o3 while still claiming has_more. The
    // listing must stop here, or it would ask for the same page without end.
    server.reply("/gateway/openai.com/v1/models?after=o3",
                 {200, R"({"object": "list", "data": [{"id": "gpt-5-mini"}, {"id": "o3"}], "has_more": true,
                           "last_id": "o3"})"});
    // The typed address ends in a slash, yet the paths above hold a single one, so joining must
    // not double it.
    writeModel(server.url() + QStringLiteral("/gateway/openai.com/"));

    const CommandResult listed = available();
    EXPECT_EQ(listed.exitCode, 0) << listed.err.toStdString();
    // Three pages carry six entries; each name is printed once, in the order first seen.
    EXPECT_EQ(listed.out, "gpt-5\ngpt-5-mini\no3\n");
    EXPECT_TRUE(listed.err.isEmpty()) << listed.err.toStdString();
    // Taken before the JSON run below, which asks the service again and would raise the count.
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3U);
    EXPECT_EQ(requests.at(0).header("Authorization").second, "Bearer sk-list-key-123");

    const CommandResult json = available({QStringLiteral("--json")});
    EXPECT_EQ(json.exitCode, 0) << json.err.toStdString();
    // Compared as a parsed array, so the layout of the JSON text does not matter.
    EXPECT_EQ(QJsonDocument::fromJson(json.out).array(),
              (QJsonArray{QStringLiteral("gpt-5"), QStringLiteral("gpt-5-mini"), QStringLiteral("o3")}));
}

TEST_F(AvailableModelsTest, AnthropicList_FollowsAfterId)
{
    testsupport::LoopbackServer server;
    server.reply("/v1/models", {200, R"({"data": [{"id": "claude-a"}], "has_more": true, "last_id": "claude-a"})"});
    // Here the cursor parameter is after_id, and has_more false ends the list after two pages.
    server.reply("/v1/models?after_id=claude-a", {200, R"({"data": [{"id": "claude-b"}], "has_more": false})"});
    writeModel(server.url(), ApiChoice::AnthropicMessages);

    const CommandResult listed = available();
    EXPECT_EQ(listed.exitCode, 0) << listed.err.toStdString();
    EXPECT_EQ(listed.out, "claude-a\nclaude-b\n");
    EXPECT_EQ(server.requests().at(0).header("x-api-key").second, "sk-list-key-123");
}

TEST_F(AvailableModelsTest, ServiceThatRefuses_FailsWithItsReasonAndAnUnknownModelIsAUsageError)
{
    testsupport::LoopbackServer server;
    // A reply given without a path answers whichever address is asked.
    server.reply({401, R"({"error": {"message": "Incorrect API key provided"}})"});
    writeModel(server.url(), ApiChoice::AnthropicMessages);

    const CommandResult refused = available();
    // A refusal by the service gives 1, while the unknown name below gives 2, so scripts can tell
    // them apart.
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.out.isEmpty());
    EXPECT_TRUE(refused.err.startsWith("promptwright models: ")) << refused.err.toStdString();
    EXPECT_TRUE(refused.err.contains("Incorrect API key provided")) << refused.err.toStdString();

    const CommandResult unknown = promptwright(
        {QStringLiteral("models"), QStringLiteral("available"), QStringLiteral("Nobody"), QStringLiteral("-d"), data()});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_TRUE(unknown.err.contains("unknown model \"Nobody\"")) << unknown.err.toStdString();
}

TEST_F(AvailableModelsTest, LocalServerWithoutAList_FailsAfterAskingBothAddresses)
{
    testsupport::LoopbackServer server; // 404 for every path
    writeModel(server.url());

    const CommandResult result = available();
    EXPECT_EQ(result.exitCode, 1);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2U);
    // The order matters: the /v1/models list is tried first and /api/tags only after it fails.
    EXPECT_EQ(requests.at(0).path, "/v1/models");
    EXPECT_EQ(requests.at(1).path, "/api/tags");
}

} // namespace

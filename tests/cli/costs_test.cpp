// What runs cost: the price of a model's tokens in runs.jsonl and on run's token line.
#include "tests/cli/clifixture.h"

using testsupport::CannedReply;
using testsupport::LoopbackServer;

namespace {

class CostTest : public CliTest
{
protected:
    void writePricedModel(const QString &name, const QString &url, const QString &input, const QString &output)
    {
        writeModel(name, url);
        ModelStore store(file(QStringLiteral("models.json")));
        store.LoadModels();
        TModelConfig model = store.ModelList().at(store.FindModelIndex(name));
        model.PricePerMillionInput = input;
        model.PricePerMillionOutput = output;
        store.UpdateModel(store.FindModelIndex(name), model);
        store.SaveModels();
    }
};

} // namespace

TEST_F(CostTest, Run_PricedModel_RecordsTheCostAndShowsItOnTheTokenLine)
{
    LoopbackServer server;
    server.reply(CannedReply{200, ResponsesAnswer}); // 11 input and 4 output tokens
    writePricedModel(QStringLiteral("Priced"), server.url(), QStringLiteral("2"), QStringLiteral("8"));
    writeModel(QStringLiteral("Free"), server.url());
    for (const char *model : {"Priced", "Free"}) {
        const CommandResult result = promptwright({QStringLiteral("run"), QStringLiteral("--data"), data(),
                                                   QStringLiteral("--model"), QString::fromUtf8(model),
                                                   QStringLiteral("hello")});
        ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
        EXPECT_EQ(result.err.contains("cost: 0.000054"), QByteArrayView(model) == "Priced") << result.err.toStdString();
    }
    const QList<QJsonObject> lines = records();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_DOUBLE_EQ(lines[0].value(QStringLiteral("cost")).toDouble(), 0.000054);
    EXPECT_FALSE(lines[1].contains(QStringLiteral("cost")));
    const QByteArray text = testsupport::readFile(file(QStringLiteral("runs.jsonl")));
    EXPECT_TRUE(text.contains("\"outputTokens\":4,\"cost\":0.000054,")) << text.toStdString();
}

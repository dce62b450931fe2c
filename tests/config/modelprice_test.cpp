// A model's prices in models.json and what a run's tokens cost at them.
#include "base/error.h"
#include "config/modelprice.h"
#include "config/modelstore.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

using testsupport::TempFolder;

namespace {

// Checks prices from the file to the amount: ModelStore keeps them as text, runCost combines two
// such texts with token counts into an optional cost, and costNumberText prints an amount. The
// store tests load, change and save entries, and a price that can't be used shows up as an
// AppError at the save. modelsFile supplies a file with one entry and puts extra right after the
// last member, so a nonempty extra must bring its own leading comma and line break.
QByteArray modelsFile(const QByteArray &extra)
{
    return "\xEF\xBB\xBF[\r\n  {\r\n    \"name\": \"M\",\r\n    \"apiUrl\": \"http://127.0.0.1:9\",\r\n"
           "    \"apiKey\": \"k\",\r\n    \"apiModel\": \"m\",\r\n    \"temperature\": 0.5,\r\n"
           "    \"maxTokens\": 100,\r\n    \"connectionTimeout\": 5,\r\n    \"responseTimeout\": 10" +
           extra + "\r\n  }\r\n]";
}

} // namespace

TEST(ModelPrice, ModelsJson_KeepsPricesAsWrittenAndAFileWithoutThemUnchanged)
{
    for (const QByteArray &extra :
         {QByteArray(), QByteArray(",\r\n    \"pricePerMillionInput\": 0.10,\r\n    \"pricePerMillionOutput\": 2")}) {
        TempFolder folder;
        const QString path = folder.file(QStringLiteral("models.json"));
        testsupport::writeFile(path, modelsFile(extra));
        ModelStore store(path);
        store.LoadModels();
        ASSERT_EQ(store.ModelList().size(), 1);
        // The price is compared as text: "0.10" must keep its last zero, which a number would
        // lose.
        EXPECT_EQ(store.ModelList().at(0).PricePerMillionInput, extra.isEmpty() ? QString() : QStringLiteral("0.10"));
        EXPECT_EQ(store.ModelList().at(0).PricePerMillionOutput, extra.isEmpty() ? QString() : QStringLiteral("2"));
        // A save of an unchanged list writes the same bytes: older versions read it as before, and the
        // prices come back as they were written.
        TModelConfig same = store.ModelList().at(0);
        store.UpdateModel(0, same);
        store.SaveModels();
        EXPECT_EQ(testsupport::readFile(path), modelsFile(extra));
    }
}

TEST(ModelPrice, Save_RefusesAPriceThatIsNoNumberOrNegative)
{
    TempFolder folder;
    ModelStore store(folder.file(QStringLiteral("models.json")));
    for (const char *bad : {"cheap", "-1", "1,5"}) {
        // No file exists on the first pass, so at(0) relies on LoadModels giving at least one
        // entry when the file is missing.
        store.LoadModels();
        TModelConfig model = store.ModelList().at(0);
        model.PricePerMillionOutput = QString::fromUtf8(bad);
        store.UpdateModel(0, model);
        // UpdateModel accepts the bad text, and the refusal comes from SaveModels. "1,5" shows
        // that a comma is no decimal separator.
        EXPECT_THROW(store.SaveModels(), AppError) << bad;
    }
    // Outer spaces go and a missing zero before the point is added. An empty text stays empty, as
    // it stands for no price and is no error.
    EXPECT_EQ(NormalizedPrice(QStringLiteral(" .5 ")), QStringLiteral("0.5"));
    EXPECT_EQ(NormalizedPrice(QString()), QString());
}

TEST(ModelPrice, RunCost_PricesTheCountsThereAreRoundedToSixDecimals)
{
    struct Case
    {
        const char *input;
        const char *output;
        // An absent count differs from zero: with both counts absent there is no cost, while the
        // last row has a count of 0 and still gives one.
        std::optional<qint64> inputTokens;
        std::optional<qint64> outputTokens;
        std::optional<double> cost;
    } cases[] = {
        {"2", "8", 11, 4, 0.000054},
        {"0.15", "0.6", 1000000, 500000, 0.45},
        {"", "", 11, 4, std::nullopt},                  // no price
        {"2", "8", std::nullopt, std::nullopt, std::nullopt}, // no counts
        {"", "8", 11, 4, 0.000032},                     // only the output is priced
        {"3", "", 1, 1, 0.000003},
        {"0.0000001", "", 1, 0, 0.0},                   // rounded away, still a priced run
    };
    // Prices are per million tokens. The first row gives (11 * 2 + 4 * 8) / 1000000 = 0.000054,
    // the second 0.15 + 0.3 = 0.45. In the last row 0.0000001 / 1000000 rounds to 0.
    for (const Case &c : cases) {
        const std::optional<double> cost = runCost(QString::fromUtf8(c.input), QString::fromUtf8(c.output),
                                                   c.inputTokens, c.outputTokens);
        // Must stop the test on a mismatch, because *c.cost below may only be read when the row
        // holds a value.
        ASSERT_EQ(cost.has_value(), c.cost.has_value()) << c.input << " " << c.output;
        if (cost) {
            EXPECT_DOUBLE_EQ(*cost, *c.cost);
        }
    }
    // Small amounts are printed in plain decimals, without an exponent, and whole ones without a
    // fraction.
    EXPECT_EQ(costNumberText(0.000054), QStringLiteral("0.000054"));
    EXPECT_EQ(costNumberText(5.02), QStringLiteral("5.02"));
    EXPECT_EQ(costNumberText(3), QStringLiteral("3"));
}

/*
 * Carries a model's token prices between its JSON object and the cost of a run. A price stays text
 * from reading to writing, so "0.10" is not rewritten as "0.1"; it becomes a double only when a
 * cost is worked out. Empty text means no price is set, which differs from a price of 0. The cost
 * then passes as an optional number to the functions that put it into words.
 */
#include "config/modelprice.h"

#include "base/error.h"
#include "base/translation.h"
#include "config/modelstore.h"

#include <cmath>

namespace {

const QString InputKey = QStringLiteral("pricePerMillionInput");
const QString OutputKey = QStringLiteral("pricePerMillionOutput");

// A price written as a JSON string counts as absent, like a missing member.
QString priceOf(const json::Value &element, const QString &key)
{
    const json::Value *value = element.member(key);
    if (value == nullptr || value->type() != json::Value::Type::Number) {
        return {};
    }
    return value->text();
}

std::optional<double> priceValue(const QString &text)
{
    if (text.isEmpty()) {
        return std::nullopt;
    }
    bool ok = false;
    const double value = text.toDouble(&ok);
    // The comparison also turns away NaN, which would otherwise spread into the sum.
    return ok && value >= 0 ? std::optional<double>(value) : std::nullopt;
}

} // namespace

void readModelPrices(const json::Value &element, TModelConfig &model)
{
    model.PricePerMillionInput = priceOf(element, InputKey);
    model.PricePerMillionOutput = priceOf(element, OutputKey);
}

void writeModelPrices(json::Value &object, const TModelConfig &model)
{
    if (!model.PricePerMillionInput.isEmpty()) {
        object.insert(InputKey, json::Value::number(model.PricePerMillionInput));
    }
    if (!model.PricePerMillionOutput.isEmpty()) {
        object.insert(OutputKey, json::Value::number(model.PricePerMillionOutput));
    }
}

QString NormalizedPrice(const QString &price)
{
    const QString text = price.trimmed();
    if (text.isEmpty()) {
        return {};
    }
    const QString number = NormalizedTemperature(text);
    // Negative zero passes this check and only loses its sign below.
    if (number.startsWith(QLatin1Char('-')) && number.toDouble() != 0) {
        throw AppError(QStringLiteral("A price cannot be negative: %1").arg(text));
    }
    return number.startsWith(QLatin1Char('-')) ? number.mid(1) : number;
}

QString withDecimalPoint(const QString &text, const QLocale &locale)
{
    const QString sign = locale.decimalPoint();
    // Text that already has a point is left as it is, so both "0,5" and "0.5" work under a comma
    // locale.
    if (sign == QStringLiteral(".") || text.contains(QLatin1Char('.'))) {
        return text;
    }
    return QString(text).replace(sign, QStringLiteral("."));
}

QString localeAmount(double amount, int decimals, const QLocale &locale)
{
    QLocale shown = locale;
    shown.setNumberOptions(QLocale::OmitGroupSeparator);
    return shown.toString(amount, 'f', decimals);
}

std::optional<double> runCost(const QString &pricePerMillionInput, const QString &pricePerMillionOutput,
                              std::optional<qint64> inputTokens, std::optional<qint64> outputTokens)
{
    const std::optional<double> inputPrice = priceValue(pricePerMillionInput);
    const std::optional<double> outputPrice = priceValue(pricePerMillionOutput);
    // Tells a run that cost 0 from one without a known cost. One side with both price and count is
    // enough; the other then adds nothing.
    bool priced = false;
    double cost = 0;
    if (inputPrice && inputTokens) {
        cost += double(*inputTokens) * *inputPrice / 1e6;
        priced = true;
    }
    if (outputPrice && outputTokens) {
        cost += double(*outputTokens) * *outputPrice / 1e6;
        priced = true;
    }
    if (!priced) {
        return std::nullopt;
    }
    // Rounded to six decimals: 1500 tokens at 0.10 give 0.00015.
    return std::round(cost * 1e6) / 1e6;
}

QString costNumberText(double cost)
{
    QString text = QString::number(cost, 'f', 6);
    // The point stops this loop, so 20 goes from "20.000000" to "20." and then "20", keeping its
    // own zero.
    while (text.endsWith(QLatin1Char('0'))) {
        text.chop(1);
    }
    if (text.endsWith(QLatin1Char('.'))) {
        text.chop(1);
    }
    return text;
}

QString withCost(const QString &tokenSummary, const std::optional<double> &cost)
{
    if (!cost) {
        return tokenSummary;
    }
    const QString text = Tr("cost: %1").arg(costNumberText(*cost));
    return tokenSummary.isEmpty() ? text : tokenSummary + QStringLiteral(", ") + text;
}

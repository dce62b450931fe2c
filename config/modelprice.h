// A model's optional prices in models.json: "pricePerMillionInput" and "pricePerMillionOutput",
// numbers in the user's own currency for a million tokens. Kept as the number's text, as written.
#pragma once

#include "config/json.h"

#include <optional>
#include <QLocale>
#include <QString>

struct TModelConfig;

// Reads the two prices; an absent one, or one that is no number, stays empty.
void readModelPrices(const json::Value &element, TModelConfig &model);
// Writes the prices that are set, after the other members.
void writeModelPrices(json::Value &object, const TModelConfig &model);
// A price as the file holds it: empty for none, otherwise its plain JSON number. Throws AppError for
// a text that is no number or a negative one.
QString NormalizedPrice(const QString &price);
// An amount typed in the interface's own form ("0,15" where the locale writes a decimal comma) with
// a point for its decimal sign, as the files keep it. A text with a point already stays as it is.
QString withDecimalPoint(const QString &text, const QLocale &locale = QLocale());
// An amount as the window shows it: the locale's decimal sign, no group separators.
QString localeAmount(double amount, int decimals, const QLocale &locale = QLocale());

// The cost of a run's tokens at the model's prices, rounded to 6 decimals; nullopt when no price meets
// a token count.
std::optional<double> runCost(const QString &pricePerMillionInput, const QString &pricePerMillionOutput,
                              std::optional<qint64> inputTokens, std::optional<qint64> outputTokens);
// A cost as runs.jsonl and the command line write it: 6 decimals, trailing zeros dropped ("0.0042").
QString costNumberText(double cost);
// The token summary with the cost added ("Input tokens: 3, output tokens: 2, cost: 0.0042"), as the
// queue row's tooltip and the command line show it.
QString withCost(const QString &tokenSummary, const std::optional<double> &cost);

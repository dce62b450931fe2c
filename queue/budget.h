// The budgets of settings.ini ("BudgetPerDay", "BudgetPerMonth"): before a run is sent, the cost of
// today's and this month's runs in runs.jsonl (every face of the data folder writes there) is compared
// with them; a spent budget sends nothing. Told once a day.
#pragma once

#include <optional>
#include <QDate>
#include <QDateTime>
#include <QString>

class RunLedger;
class Settings;

struct BudgetLimits
{
    double perDay = 0; // 0: none
    double perMonth = 0;
    bool any() const { return perDay > 0 || perMonth > 0; }
};

BudgetLimits budgetLimits(const Settings &settings);
// The budgets as settings.ini holds them now (another program or a hand edit may have changed them);
// known when the file cannot be read.
BudgetLimits budgetLimitsOnDisk(const QString &iniPath, const BudgetLimits &known);

// "The daily budget of 5.00 is spent (5.02 so far)", or the monthly one; nullopt while neither is.
std::optional<QString> budgetSpentReason(const BudgetLimits &limits, double today, double month);

class BudgetGuard
{
public:
    explicit BudgetGuard(RunLedger &ledger) : m_ledger(ledger) {}

    void setLimits(const BudgetLimits &limits) { m_limits = limits; }
    const BudgetLimits &limits() const { return m_limits; }

    // Why no run may be sent at now; nullopt when one may (always, without a budget).
    std::optional<QString> refusal(const QDateTime &now);
    // What today's runs cost so far.
    double costToday(const QDateTime &now);
    // True for the first skip of the day only: the day's one notification and hook.
    bool firstSkipOn(const QDate &day);

private:
    RunLedger &m_ledger;
    BudgetLimits m_limits;
    QDate m_toldOn;
};

/*
 * Compares the ledger's costs with a daily and a monthly limit, where a limit of 0 switches its
 * check off. BudgetGuard refreshes the ledger for the caller's date before it takes a sum, and the
 * comparison itself works on plain numbers.
 */
#include "queue/budget.h"

#include "base/error.h"
#include "base/translation.h"
#include "config/settings.h"
#include "jobs/runledger.h"

BudgetLimits budgetLimits(const Settings &settings)
{
    return BudgetLimits{settings.budgetPerDay(), settings.budgetPerMonth()};
}

BudgetLimits budgetLimitsOnDisk(const QString &iniPath, const BudgetLimits &known)
{
    try {
        const IniFile ini(iniPath); // read only: nothing is moved or written
        const QString section = QStringLiteral("Settings");
        return BudgetLimits{budgetOf(ini.ReadString(section, SettingsKey::BudgetPerDay, {})),
                            budgetOf(ini.ReadString(section, SettingsKey::BudgetPerMonth, {}))};
    } catch (const AppError &) {
        return known;
    }
}

// The day is checked first, so its reason wins when both budgets are spent. With a limit of 5, a
// sum of 4.9999996 already counts as spent, because the threshold is 4.9999995.
std::optional<QString> budgetSpentReason(const BudgetLimits &limits, double today, double month)
{
    // Costs are kept to 6 decimals; a sum a hair below the budget through rounding counts as reaching it.
    const auto reached = [](double spent, double budget) { return budget > 0 && spent >= budget - 5e-7; };
    const auto money = [](double value) { return QString::number(value, 'f', 2); };
    // Stored in English; shown translated where it is read.
    if (reached(today, limits.perDay)) {
        return QString::fromUtf8(TrNoop("The daily budget of %1 is spent (%2 so far)")).arg(money(limits.perDay), money(today));
    }
    if (reached(month, limits.perMonth)) {
        return QString::fromUtf8(TrNoop("The monthly budget of %1 is spent (%2 so far)")).arg(money(limits.perMonth), money(month));
    }
    return std::nullopt;
}

std::optional<QString> BudgetGuard::refusal(const QDateTime &now)
{
    // Without a budget the ledger is not refreshed at all.
    if (!m_limits.any()) {
        return std::nullopt;
    }
    m_ledger.refresh(now.date());
    return budgetSpentReason(m_limits, m_ledger.costToday(), m_ledger.costThisMonth());
}

double BudgetGuard::costToday(const QDateTime &now)
{
    m_ledger.refresh(now.date());
    return m_ledger.costToday();
}

bool BudgetGuard::firstSkipOn(const QDate &day)
{
    // Asking also marks the day as told, so ask only when the notice will really be given.
    if (m_toldOn == day) {
        return false;
    }
    m_toldOn = day;
    return true;
}

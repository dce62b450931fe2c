// The window's side of the budgets: today's cost in the status bar while a budget is set, the desktop
// notification of the day's first run that a spent budget kept back, and Settings > Budget...
#include "app/appform.h"
#include "base/translation.h"
#include "config/modelprice.h"
#include "config/settings.h"
#include "i18n/language.h"
#include "queue/runcore.h"
#include "ui/dialogs.h"
#include "ui/runnotifier.h"
#include "ui/slotguard.h"
#include "ui/taskstab.h"

#include <QDateTime>
#include <QLabel>
#include <QLocale>
#include <QStatusBar>
#include <QTimer>

void TAppForm::buildBudgetReports()
{
    StatusBarCostPanel = new QLabel(this);
    StatusBarCostPanel->setObjectName(QStringLiteral("StatusBarCostPanel"));
    StatusBarCostPanel->hide();
    statusBar()->addPermanentWidget(StatusBarCostPanel);
    connect(&m_core, &RunCore::budgetSpent, this, [this](const QString &reason) {
        SlotGuard::guarded([&] { m_notifier->tell(TranslateMessage(reason)); });
    });
    // Tasks that fell silent: told once, marked in the task list while they stay so.
    connect(&m_core, &RunCore::taskStale, this, [this](int, const QString &message) {
        SlotGuard::guarded([&] { m_notifier->tell(TranslateMessage(message)); });
    });
    connect(&m_core, &RunCore::staleMarkChanged, this,
            [this](int index) { SlotGuard::guarded([&] { tasksTab->showLastResult(index); }); });
    // Other programs of the data folder spend too: their runs show within a few seconds.
    auto *refresh = new QTimer(this);
    refresh->setObjectName(QStringLiteral("TimerCost"));
    connect(refresh, &QTimer::timeout, this, SlotGuard::slot(this, &TAppForm::updateCostPanel));
    refresh->start(10000);
    updateCostPanel();
}

void TAppForm::updateCostPanel()
{
    BudgetGuard &budget = m_core.budget();
    if (!budget.limits().any()) {
        StatusBarCostPanel->hide();
        return;
    }
    const double today = budget.costToday(QDateTime::currentDateTime());
    const BudgetLimits &limits = budget.limits();
    // In the interface locale's form; the files keep a point.
    QString text = Tr("Today: %1").arg(costNumberText(today).replace(QLatin1Char('.'), QLocale().decimalPoint()));
    if (limits.perDay > 0) {
        text = Tr("Today: %1 of %2").arg(localeAmount(today, 2), localeAmount(limits.perDay, 2));
    }
    StatusBarCostPanel->setText(text);
    StatusBarCostPanel->setToolTip(
        Tr("What today's runs cost, by the models' prices, in every program that shares this data folder"));
    StatusBarCostPanel->show();
}

void TAppForm::Budget1Click()
{
    const auto ask = [](const QString &caption, const QString &prompt, const QString &key,
                        Settings &settings) -> std::optional<QString> {
        QString value = settings.read(key, QStringLiteral("0"));
        if (!Dialogs::inputQuery(caption, prompt, value)) {
            return std::nullopt;
        }
        value = withDecimalPoint(value.trimmed()); // "0,5" too where the locale writes a decimal comma
        bool ok = false;
        const double number = value.isEmpty() ? 0 : value.toDouble(&ok);
        if ((!ok && !value.isEmpty()) || number < 0) {
            Dialogs::warning(Tr("Please enter an amount of 0 or more (0: no budget)."));
            return std::nullopt;
        }
        return value.isEmpty() ? QStringLiteral("0") : value;
    };
    Settings &settings = m_core.settings();
    const std::optional<QString> perDay =
        ask(Tr("Budget"), Tr("The most all runs may cost in a day (0: no budget):"), SettingsKey::BudgetPerDay, settings);
    if (!perDay) {
        return;
    }
    const std::optional<QString> perMonth = ask(Tr("Budget"), Tr("The most all runs may cost in a month (0: no budget):"),
                                                SettingsKey::BudgetPerMonth, settings);
    if (!perMonth) {
        return;
    }
    settings.write(SettingsKey::BudgetPerDay, *perDay);
    settings.write(SettingsKey::BudgetPerMonth, *perMonth);
    applyRetrySettings();
}

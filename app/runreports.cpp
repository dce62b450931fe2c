// How the window reports runs that failed or are tried again, without burying the user: one ERROR box
// at a time with the later failures counted into it, a desktop notification for failed scheduled
// runs, the count of failed rows in the status bar, the task list's last result and the pause after
// too many failures, and the user's on-failure command.
#include "app/appform.h"
#include "app/windowrunhost.h"
#include "base/error.h"
#include "base/translation.h"
#include "config/settings.h"
#include "config/taskstore.h"
#include "i18n/language.h"
#include "jobs/runrecord.h"
#include "queue/runcore.h"
#include "queue/runqueue.h"
#include "ui/dialogs.h"
#include "ui/queuetab.h"
#include "ui/runerrorbox.h"
#include "ui/runnotifier.h"
#include "ui/slotguard.h"
#include "ui/taskstab.h"

#include <QAction>
#include <QDateTime>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>

void TAppForm::buildRunReports()
{
    m_errorBox = new RunErrorBox(this);
    m_notifier = new RunNotifier(TrayIcon1, m_identity.AppTitle, this);
    m_core.failureHook().failed = [](const QString &message) { qWarning("%s", qUtf8Printable(message)); };
    m_core.successHook().failed = m_core.failureHook().failed;
    // A delivery that failed is told like a failed run, though the answer is written: the row's tooltip
    // says which target failed, the status bar and a desktop notification that one did.
    connect(&m_core, &RunCore::deliveryEnded, this, [this](const DeliveryReport &report) {
        if (!report.failed()) {
            return;
        }
        SlotGuard::guarded([&] {
            setStatusText(Tr("Delivery failed (%1)").arg(shortDateLongTime(QDateTime::currentDateTime())));
            m_notifier->deliveryFailed(report.task.isEmpty() ? report.model : report.task, report.note);
        });
    });

    StatusBarFailedPanel = new QPushButton(this);
    StatusBarFailedPanel->setObjectName(QStringLiteral("StatusBarFailedPanel"));
    StatusBarFailedPanel->setFlat(true);
    StatusBarFailedPanel->setToolTip(Tr("Show the failed runs in the Queue tab"));
    StatusBarFailedPanel->setAccessibleName(StatusBarFailedPanel->toolTip());
    StatusBarFailedPanel->hide();
    statusBar()->addPermanentWidget(StatusBarFailedPanel);
    connect(StatusBarFailedPanel, &QPushButton::clicked, this, SlotGuard::slot(this, &TAppForm::showFailedRows));

    // Counted once per pass of the event loop however many rows changed in it.
    const auto countLater = [this] {
        if (!std::exchange(m_failedCountPending, true)) {
            QTimer::singleShot(0, this, SlotGuard::slot(this, &TAppForm::updateFailedCount));
        }
    };
    QueueModel *rows = &m_core.rows();
    connect(rows, &QAbstractItemModel::dataChanged, this, countLater);
    connect(rows, &QAbstractItemModel::rowsInserted, this, countLater);
    connect(rows, &QAbstractItemModel::rowsRemoved, this, countLater);
    connect(rows, &QAbstractItemModel::modelReset, this, countLater);

    connect(&m_core, &RunCore::attemptEnded, this,
            [this](const RunOutcome &outcome, const std::optional<TaskOutcomeChange> &change, const QString &problem) {
                SlotGuard::guarded([&] { runOutcome(outcome, change, problem); });
            });
    buildBudgetReports();
}

void TAppForm::applyRetrySettings()
{
    m_core.applyRunSettings(m_core.settings());
    if (StatusBarCostPanel != nullptr) {
        updateCostPanel(); // a budget set or taken away shows or hides today's cost
    }
}

void TAppForm::setRetryBackoff(std::function<qint64(int)> backoffMs)
{
    m_core.runner().retryPolicy.backoffMs = std::move(backoffMs);
}

void TAppForm::setNotificationQuietPeriodMs(int milliseconds)
{
    m_notifier->setQuietPeriodMs(milliseconds);
}

void TAppForm::Retries1Click()
{
    QString value = QString::number(m_core.settings().retries());
    if (!Dialogs::inputQuery(
            Tr("Retries"),
            Tr("Attempts after a run failed for a passing reason (0 to %1):").arg(MaxRetries), value)) {
        return;
    }
    bool ok = false;
    const int retries = value.trimmed().toInt(&ok);
    if (!ok || retries < 0 || retries > MaxRetries) {
        Dialogs::warning(Tr("Please enter a whole number from 0 to %1.").arg(MaxRetries));
        return;
    }
    m_core.settings().write(SettingsKey::Retries, QString::number(retries));
    applyRetrySettings();
}

void TAppForm::showRunError(const QString &message)
{
    m_errorBox->report(message);
}

void TAppForm::runOutcome(const RunOutcome &outcome, const std::optional<TaskOutcomeChange> &change,
                          const QString &recordProblem)
{
    if (outcome.status == RunStatus::Retrying) {
        setBusyCursor(false);
        m_retryCountdown = outcome.fallbackTo.isEmpty(); // counted down at each tick (showRetryCountdown)
        setStatusText(outcome.fallbackTo.isEmpty()
                          ? Tr("Retrying in %1 s").arg((outcome.retryWaitMs + 999) / 1000)
                          : Tr("%1 failed; trying %2").arg(outcome.model, outcome.fallbackTo));
    }
    if (!recordProblem.isEmpty()) {
        // The outcome still shows in the list; the file is written again with the next change.
        qWarning("%s", qUtf8Printable(recordProblem));
    }
    if (change && change->index >= 0) {
        tasksTab->showLastResult(change->index);
    }
    updateCostPanel();
    // Every run that failed for the last time is told alike, whatever ended it: no answer, an error
    // answer from the service, a missing model, an output that could not be written.
    if (outcome.status == RunStatus::Failed) {
        m_retryCountdown = false;
        setBusyCursor(false);
        setStatusText(Tr("Failed (%1)").arg(shortDateLongTime(QDateTime::currentDateTime())));
        if (menu.ShowErrors1->isChecked()) {
            // The box does not wait to be closed: later failures are counted into it.
            showRunError(TranslateMessage(outcome.error));
        }
    }
    if (outcome.status == RunStatus::Failed && outcome.origin == RunOrigin::Task) {
        m_notifier->taskFailed(outcome.task, outcome.error);
    }
}

void TAppForm::showRetryCountdown()
{
    if (!m_retryCountdown) {
        return;
    }
    // The next attempt due soonest; once none waits, the status bar is left to what comes next.
    std::optional<qint64> soonest;
    RunQueue &queue = m_core.queue();
    for (const QueueEntry &entry : queue.rows().entries()) {
        if (entry.Status == RunStatus::Retrying && (!soonest || entry.RetryAtMs < *soonest)) {
            soonest = entry.RetryAtMs;
        }
    }
    if (!soonest) {
        m_retryCountdown = false;
        return;
    }
    const qint64 left = std::max<qint64>(*soonest - queue.steadyMs(), 0);
    setStatusText(Tr("Retrying in %1 s").arg((left + 999) / 1000));
}

void TAppForm::updateFailedCount()
{
    m_failedCountPending = false;
    const int failed = m_core.queue().failedCount();
    StatusBarFailedPanel->setText(failed == 1 ? Tr("1 failed run")
                                              : Tr("%1 failed runs").arg(failed));
    StatusBarFailedPanel->setVisible(failed > 0);
}

void TAppForm::showFailedRows()
{
    PageControl1->setCurrentWidget(queueTab);
    queueTab->selectFailedRows();
}

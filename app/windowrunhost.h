// The window's side of a run: the queue row with the run's ID, the status bar, the cursor, the
// browser and the console log, changed from the runner's UI steps.
#pragma once

#include <QDateTime>

#include "jobs/runhost.h"
#include "queue/queueentry.h"

#include <QObject>

class TAppForm;

// The busy cursor of an application at work, and back to the normal one; neither stacks.
void setBusyCursor(bool busy);
// The locale's short date and its long time without the time zone, as the status bar shows a moment.
QString shortDateLongTime(const QDateTime &when);

class WindowRunHost final : public QObject, public RunHost
{
    Q_OBJECT

public:
    explicit WindowRunHost(TAppForm &form);

    void showBrowserAddress(const QString &address) override;
    BrowserCaptureSteps browserCapture() override;
    ConsoleLog consoleLog() override;
    std::optional<QString> answerFile(const QString &queueId) override;
    void finish(const QString &queueId, const TOpenAIResponse &response) override;
    QString elapsedText(qint64 elapsedMs) const override; // translated, in the window's locale
    // The row's count of characters received, brought up to date at most one queued call at a time.
    StreamProgress streamProgress(const QString &queueId) override;

private:
    // Changes the row with this ID, when there still is one.
    void changeRow(const QString &queueId, const std::function<void(QueueEntry &)> &change);

    TAppForm &m_form;
};

// Delivery through the whole window: the task editor keeps a task's targets and gates, Run Task
// delivers with them and the queue row's tooltip says how it went, a failed delivery raises the
// failure notification, and the Settings window's Mail page sends a test message to a real SMTP server.
#include "config/modelstore.h"
#include "config/taskstore.h"
#include "queue/queueentry.h"
#include "queue/queuemodel.h"
#include "tests/ai/loopbackserver.h"
#include "tests/app/appfixture.h"
#include "tests/support/smtpserver.h"
#include "ui/runnotifier.h"
#include "ui/taskstab.h"
#include "windows/settingswindow.h"

#include <algorithm>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>

namespace {

using testsupport::CannedReply;
using testsupport::child;
using testsupport::readFile;
using testsupport::waitUntil;

// A model reply in the shape the service sends: an output list holding a message, whose content
// holds the text. That text is exactly "Hello", which the skipIf pattern "^Hello$" of the second
// test relies on.
const std::string DeliveredAnswer =
    R"({"output": [{"type": "message", "content": [{"type": "output_text", "text": "Hello"}]}],
  "usage": {"input_tokens": 3, "output_tokens": 2, "total_tokens": 5}})";

// Two servers keep the two sides of a run apart: m_service answers the prompt and m_receiver takes
// the webhook. The requests counted at m_receiver are therefore deliveries and never model calls.
class DeliveryWindowTest : public AppFormTest
{
protected:
    // The model goes to models.json here, before a test calls start(), so that the window opens
    // with the "Local" model that the tasks name.
    void SetUp() override
    {
        AppFormTest::SetUp();
        m_service.reply(CannedReply{200, DeliveredAnswer});
        // The hook captures this fixture, so it must not outlive it; TearDown() takes it out
        // again.
        Notifications::setHook([this](const QString &, const QString &message) { m_notifications.append(message); });
        ModelStore models(dataFile("models.json"));
        models.AddModel(TModelConfig{QStringLiteral("Local"), m_service.url(), QStringLiteral("key"),
                                     QStringLiteral("tiny"), QStringLiteral("0.5"), 100, 5, 5});
        models.SaveModels();
    }
    void TearDown() override
    {
        Notifications::setHook({});
        AppFormTest::TearDown();
    }

    // Reads the tooltip from the queue's model, with no mouse or view involved. Rows are counted
    // in the order they were queued, so a test's first run is row 0 and its second is row 1.
    QString rowTip(TAppForm &form, int row) const
    {
        QueueModel &rows = form.core().rows();
        return rows.data(rows.index(row, QueueModel::StatusColumn), Qt::ToolTipRole).toString();
    }

    testsupport::LoopbackServer m_service;
    testsupport::LoopbackServer m_receiver;
    QStringList m_notifications;
};

TEST_F(DeliveryWindowTest, TaskEditorKeepsTargetsAndGatesAndRunTaskDeliversAndTellsHowItWent)
{
    // Settings and tasks are written ahead of start(), so that the window finds them as it opens.
    writeSettings("Retries=0\r\nShowErrors=OFF\r\n");
    TaskStore tasks(dataFile("tasks.json"));
    tasks.AddTask({QStringLiteral("News"),
                   QStringLiteral("Local"),
                   QStringLiteral("news?"),
                   {},
                   m_folder.file(QStringLiteral("news.txt")),
                   60,
                   {}});
    tasks.SaveTasks();
    m_receiver.reply(CannedReply{200, "ok"});
    auto form = start();
    // With the timer stopped the queue moves on only when the test calls Timer1Timer(), so each
    // run starts at a known point.
    child<QTimer>(form, "Timer1")->stop();
    auto *list = child<QTreeView>(form, "ListViewS");
    // Selecting the row brings the task into the editor; adding a target, Save and Run Task below
    // all act on this selection.
    list->setCurrentIndex(list->model()->index(0, 0));
    auto *targets = child<QListWidget>(form, "ListDeliverTargets");
    ASSERT_EQ(targets->count(), 0);

    // A target of no known form is refused; a webhook is taken.
    Dialogs::setNextInput(QStringLiteral("ftp://example.org/x"));
    // click() runs the handler to its end before it returns. The text for the input box must
    // therefore be set beforehand, and the result can be checked at once without waiting.
    child<QPushButton>(form, "ButtonAddTarget")->click();
    EXPECT_EQ(targets->count(), 0);
    // An assertion rather than an expectation, because constLast() on an empty list is undefined.
    ASSERT_FALSE(Dialogs::shownDialogs().isEmpty());
    EXPECT_TRUE(Dialogs::shownDialogs().constLast().message.contains(QStringLiteral("no delivery target")));
    // The path carries the word "secret" so that the tooltip check further down can tell whether
    // the full address of the hook leaks into the row.
    const QString hook = m_receiver.url() + QStringLiteral("/hook/secret");
    Dialogs::setNextInput(hook);
    child<QPushButton>(form, "ButtonAddTarget")->click();
    ASSERT_EQ(targets->count(), 1);

    // A skip-if that is no pattern is refused at Save; a good one is kept with the other gate.
    child<QLineEdit>(form, "EditSkipIf")->setText(QStringLiteral("(unclosed"));
    child<QPushButton>(form, "ButtonSaveTask")->click();
    // A second store reads the file itself, so these checks see what was saved and not what the
    // editor holds in memory. The target list is still empty there: a bad pattern holds back the
    // whole save, the valid webhook included.
    TaskStore onDisk(dataFile("tasks.json"));
    onDisk.LoadTasks();
    EXPECT_TRUE(onDisk.TaskList().at(0).Rules.deliver.isEmpty());
    child<QLineEdit>(form, "EditSkipIf")->setText(QStringLiteral("^\\s*NOTHING\\s*$"));
    child<QCheckBox>(form, "CheckBoxSkipUnchangedAnswer")->setChecked(true);
    child<QPushButton>(form, "ButtonSaveTask")->click();
    onDisk.LoadTasks();
    EXPECT_EQ(onDisk.TaskList().at(0).Rules.deliver, QStringList{hook});
    EXPECT_EQ(onDisk.TaskList().at(0).Rules.skipIf, QStringLiteral("^\\s*NOTHING\\s*$"));
    EXPECT_TRUE(onDisk.TaskList().at(0).Rules.skipUnchangedAnswer);

    // Run Task delivers, beside the queue, and the row says so.
    child<QPushButton>(form, "ButtonRunTask")->click();
    // Run Task only queues the row; this tick, made by hand, sets it going.
    form->Timer1Timer();
    // The wait is for the tooltip and not for the row's status, because a run can be finished
    // while its delivery is still under way. "1 of 1" counts the targets reached out of the
    // targets set.
    ASSERT_TRUE(waitUntil([&] { return rowTip(*form, 0).contains(QStringLiteral("delivered to 1 of 1")); }, 15000))
        << rowTip(*form, 0).toStdString();
    EXPECT_EQ(m_receiver.requests().size(), 1u);
    EXPECT_FALSE(rowTip(*form, 0).contains(QStringLiteral("secret")));
    EXPECT_TRUE(m_notifications.isEmpty());

    // A target that refuses: the answer is written, the row finished, and the failure is told.
    m_receiver.reply(CannedReply{404, "gone"});
    // The task was saved with skipUnchangedAnswer, so the second run needs a text other than
    // "Hello" to get past that gate. "Other news" does not match the skipIf pattern either, which
    // leaves the 404 as the one thing that goes wrong.
    m_service.reply(CannedReply{200, R"({"output": [{"type": "message", "content": [{"type": "output_text",
        "text": "Other news"}]}]})"});
    child<QPushButton>(form, "ButtonRunTask")->click();
    form->Timer1Timer();
    ASSERT_TRUE(waitUntil([&] { return rowTip(*form, 1).contains(QStringLiteral("delivered to 0 of 1")); }, 15000))
        << rowTip(*form, 1).toStdString();
    EXPECT_EQ(form->runQueue().rows().entry(1).Status, RunStatus::Finished);
    // Exactly one message over both runs: the successful delivery raised none, and the failed one
    // is not reported twice. It has to name the task as well as the cause.
    ASSERT_EQ(m_notifications.size(), 1);
    EXPECT_TRUE(m_notifications.constFirst().contains(QStringLiteral("News")))
        << m_notifications.constFirst().toStdString();
    EXPECT_TRUE(m_notifications.constFirst().contains(QStringLiteral("HTTP 404")));
}

TEST_F(DeliveryWindowTest, AnAnswerWithNothingNewIsSkippedLikeAnUnchangedSourceAndWritesNothing)
{
    writeSettings("Retries=0\r\nShowErrors=OFF\r\n");
    const QString output = m_folder.file(QStringLiteral("news.txt"));
    TaskStore tasks(dataFile("tasks.json"));
    TTaskConfig task{QStringLiteral("News"), QStringLiteral("Local"), QStringLiteral("news?"), {}, output, 60, {}};
    // Anchored at both ends, the pattern matches the canned answer "Hello" as a whole. The gates
    // go straight into the file this time, so the editor fields checked below also show that
    // stored rules are loaded into the editor.
    task.Rules.skipIf = QStringLiteral("^Hello$");
    task.Rules.deliver = {m_receiver.url() + QStringLiteral("/hook")};
    tasks.AddTask(task);
    tasks.SaveTasks();
    auto form = start();
    child<QTimer>(form, "Timer1")->stop();
    auto *list = child<QTreeView>(form, "ListViewS");
    list->setCurrentIndex(list->model()->index(0, 0));
    EXPECT_EQ(child<QLineEdit>(form, "EditSkipIf")->text(), QStringLiteral("^Hello$"));
    EXPECT_EQ(child<QListWidget>(form, "ListDeliverTargets")->count(), 1);

    child<QPushButton>(form, "ButtonRunTask")->click();
    form->Timer1Timer();
    ASSERT_TRUE(
        waitUntil([&] { return form->runQueue().rows().entry(0).Status == RunStatus::SkippedNothingNew; }, 15000));
    EXPECT_EQ(form->runQueue().rows().entry(0).ImageName, QueueImage::Check);
    EXPECT_TRUE(rowTip(*form, 0).contains(QStringLiteral("skipIf matched"))) << rowTip(*form, 0).toStdString();
    // The task's own record gets a separate wait, since it need not change at the same moment as
    // the queue row.
    ASSERT_TRUE(waitUntil(
        [&] { return form->tasks().TaskList().at(0).LastResult == QStringLiteral("Skipped (nothing new)"); }));
    // A skip is not a failure: the failure count stays at zero, no file appears at the output
    // path, and the webhook hears nothing although the task has a target.
    EXPECT_EQ(form->tasks().TaskList().at(0).FailuresInRow, 0);
    EXPECT_FALSE(QFile::exists(output));
    EXPECT_TRUE(m_receiver.requests().empty());
    EXPECT_TRUE(m_notifications.isEmpty());
}

TEST_F(DeliveryWindowTest, MailPageSendsATestMessageAndKeepsNoPasswordInSettingsIni)
{
    testsupport::SmtpServer smtp(m_folder.file(QStringLiteral("mails")));
    ASSERT_GT(smtp.port(), 0);
    // The same password as the one typed below, but held in the environment, so that the last save
    // can refer to it by name.
    qputenv("PW_TEST_SMTP_PASSWORD", "right");
    auto form = start();
    child<QTimer>(form, "Timer1")->stop();
    // The window is looked up by object name until it is visible. The lambda stores the pointer it
    // finds, so window is not null once the assertion has passed.
    form->findChild<QAction *>(QStringLiteral("MailSettings1"))->trigger();
    SettingsWindow *window = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        window = form->findChild<SettingsWindow *>(QStringLiteral("SettingsWindow"));
        return window != nullptr && window->isVisible();
    }));
    child<QLineEdit>(window, "EditSmtpUrl")->setText(smtp.url());
    child<QLineEdit>(window, "EditSmtpUser")->setText(QStringLiteral("user"));
    child<QLineEdit>(window, "EditSmtpPassword")->setText(QStringLiteral("right"));
    child<QLineEdit>(window, "EditSmtpFrom")->setText(QStringLiteral("Robot <robot@example.org>"));

    // The test message uses the fields as typed, before anything is saved.
    child<QPushButton>(window, "ButtonSendTestMessage")->click();
    auto *status = child<QLabel>(window, "LabelTestMessage");
    ASSERT_TRUE(waitUntil([&] { return status->text().contains(QStringLiteral("went to robot@example.org")); }, 20000))
        << status->text().toStdString();
    ASSERT_EQ(smtp.mails().size(), 1);
    EXPECT_TRUE(smtp.mail(1).contains("RCPT TO: robot@example.org")) << smtp.mail(1).toStdString();

    // A wrong password: the server's refusal is shown.
    child<QLineEdit>(window, "EditSmtpPassword")->setText(QStringLiteral("wrong"));
    child<QPushButton>(window, "ButtonSendTestMessage")->click();
    // 535 is SMTP's code for refused credentials. The label still holds the success text when the
    // button is pressed, so this waits for the new result.
    ASSERT_TRUE(waitUntil([&] { return status->text().contains(QStringLiteral("535")); }, 20000))
        << status->text().toStdString();
    // The refusal takes lines of its own: the window grows, and every text of the page shows whole.
    const QList<const QLabel *> texts{status, child<QLabel>(window, "LabelMailExplanation")};
    // A label shows whole when it is at least as high as its wrapped text needs at the present
    // width, and does not begin above its parent's top edge. If the text needs 45 pixels and the
    // label has 30, it is cut.
    const auto whole = [&] {
        return std::all_of(texts.begin(), texts.end(), [](const QLabel *label) {
            return label->y() >= 0 && label->height() >= label->heightForWidth(label->width());
        });
    };
    // Layouts settle in later turns of the event loop, hence the wait. The loop after it repeats
    // the height check so that a failure prints the text concerned.
    EXPECT_TRUE(waitUntil(whole, 2000));
    for (const QLabel *label : texts) {
        EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
    }

    // A password as such is not written into settings.ini; a reference to the environment is.
    child<QPushButton>(window, "ButtonSaveSettings")->click();
    // A literal password stops the save as a whole: the window stays open, and even the harmless
    // SmtpUrl is not written.
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(settingsText().contains("wrong"));
    EXPECT_FALSE(settingsText().contains("SmtpUrl"));
    child<QLineEdit>(window, "EditSmtpPassword")->setText(QStringLiteral("env:PW_TEST_SMTP_PASSWORD"));
    child<QPushButton>(window, "ButtonSaveSettings")->click();
    const QByteArray settings = settingsText();
    EXPECT_TRUE(settings.contains("SmtpUrl=" + smtp.url().toUtf8())) << settings.toStdString();
    EXPECT_TRUE(settings.contains("SmtpUser=user"));
    EXPECT_TRUE(settings.contains("SmtpPassword=env:PW_TEST_SMTP_PASSWORD"));
    EXPECT_TRUE(settings.contains("SmtpFrom=Robot <robot@example.org>"));
    qunsetenv("PW_TEST_SMTP_PASSWORD");
}

} // namespace

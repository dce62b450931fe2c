// Unattended runs through the whole window: a row waiting for its next attempt lets the queue go on,
// failures open one ERROR box at a time and are counted in the status bar, failed scheduled runs
// raise desktop notifications, the task list shows each task's last result and pauses a task that
// keeps failing, and the on-failure command hears the facts through its environment.
#include "config/modelstore.h"
#include "config/taskstore.h"
#include "queue/failurehook.h"
#include "queue/queuemodel.h"
#include "queue/runqueue.h"
#include "tests/ai/loopbackserver.h"
#include "tests/app/appfixture.h"
#include "ui/hometab.h"
#include "ui/queuetab.h"
#include "ui/runerrorbox.h"
#include "ui/runnotifier.h"
#include "ui/taskstab.h"

#include <QAction>
#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTabWidget>
#include <QTimer>
#include <QTreeView>

namespace {

using testsupport::child;

using testsupport::CannedReply;
using testsupport::cellText;
using testsupport::headerText;
using testsupport::readFile;
using testsupport::waitUntil;

// The text "Hello" in here is what a successful run writes to its output file, where it reads back
// as "Hello\r\n". The line break between the two JSON members is plain whitespace to a parser.
const std::string ReportAnswer =
    R"({"output": [{"type": "message", "content": [{"type": "output_text", "text": "Hello"}]}],
  "usage": {"input_tokens": 3, "output_tokens": 2, "total_tokens": 5}})";

// A 503 counts as worth another attempt: while retries are left the row goes to Retrying instead
// of Failed. Given to replyFirst, each one serves a single request, and later requests fall back
// to the standing answer from SetUp.
CannedReply busy()
{
    return CannedReply{503, R"({"error": "loading model"})"};
}

// Windows are locals of the tests, so they are gone before TearDown runs and before the server and
// the message list below are destroyed.
class RunReportsTest : public AppFormTest
{
protected:
    void SetUp() override
    {
        AppFormTest::SetUp();
        // The standing answer for every request that replyFirst does not cover; a test may replace
        // it before it starts the window.
        m_server.reply(CannedReply{200, ReportAnswer});
        // The hook captures this fixture and appends to its list, so it must not outlive the test;
        // TearDown takes it out again.
        Notifications::setHook([this](const QString &, const QString &message) { m_notifications.append(message); });
    }
    void TearDown() override
    {
        // Cleared before the base class tears down, because the hook is global and would otherwise
        // keep a pointer to a destroyed fixture.
        Notifications::setHook({});
        AppFormTest::TearDown();
    }

    // Settings and tasks a test needs must be on disk before this call, since the window starts
    // here. An empty apiUrl means the loopback server; closedService() gives an address that
    // refuses the connection.
    AppWindow startWithModel(const QString &apiUrl = {})
    {
        ModelStore store(dataFile("models.json"));
        store.AddModel(TModelConfig{QStringLiteral("Local"), apiUrl.isEmpty() ? m_server.url() : apiUrl,
                                    QStringLiteral("key"), QStringLiteral("tiny"), QStringLiteral("0.5"), 100, 5, 5});
        store.SaveModels();
        auto form = start();
        // With the timer stopped, the queue moves only when a test calls Timer1Timer() itself, so
        // the states between two ticks can be checked without a race.
        child<QTimer>(form, "Timer1")->stop();
        // Ten milliseconds between attempts keeps runAll short. A test that wants to look at a
        // waiting row sets a longer delay after this call.
        form->setRetryBackoff([](int) { return qint64(10); });
        return form;
    }

    static QString closedService()
    {
        return QStringLiteral("http://127.0.0.1:%1").arg(testsupport::closedLoopbackPort());
    }

    // Goes through the Home tab's own widgets and only queues the row; the run itself starts at a
    // later tick.
    void run(TAppForm &form, const QString &prompt, const QString &output)
    {
        child<QPlainTextEdit>(&form, "Memo1")->setPlainText(prompt);
        child<QLineEdit>(&form, "EditDest")->setText(output);
        child<QPushButton>(&form, "ButtonAddToQ")->click();
    }

    // Ticks until no row is waiting, running or waiting for its next attempt; at most one ERROR box may
    // be open after any tick.
    void runAll(TAppForm &form)
    {
        // Anything but Finished or Failed counts as active, so a Retrying row keeps the loop
        // ticking until its next attempt is due and done.
        const auto active = [&] {
            for (const QueueEntry &entry : form.runQueue().rows().entries()) {
                if (entry.Status != RunStatus::Finished && entry.Status != RunStatus::Failed) {
                    return true;
                }
            }
            return false;
        };
        // The tick comes before the test of the rows because due tasks are queued by the tick:
        // before the first one their queue is still empty, and a plain while loop would end
        // without running anything.
        do {
            form.Timer1Timer();
            // A fatal assertion leaves only this function, not the test that called it, so after a
            // timeout the caller still goes on to its own checks.
            ASSERT_TRUE(waitUntil([&] { return form.runner() == nullptr; }, 15000));
            // Sampled once per tick and kept as a maximum, so a second box that was open for a
            // while is still noticed at the end of the burst.
            m_mostBoxes = std::max(m_mostBoxes, openBoxes());
        } while (active());
    }

    // Only visible message boxes count: one that was closed but not yet deleted is still among the
    // top-level widgets.
    static int openBoxes()
    {
        int open = 0;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            open += qobject_cast<QMessageBox *>(widget) != nullptr && widget->isVisible() ? 1 : 0;
        }
        return open;
    }

    // The number of failures the notifications told of: one each, or as many as a summary sums up.
    int notifiedFailures() const
    {
        // Example: a message for one task followed by "12 more scheduled runs failed" gives 1 + 12
        // = 13. The "s?" lets a summary of a single run match as well.
        static const QRegularExpression summary(QStringLiteral("^(\\d+) more scheduled runs? failed"));
        int count = 0;
        for (const QString &message : m_notifications) {
            const QRegularExpressionMatch match = summary.match(message);
            count += match.hasMatch() ? match.captured(1).toInt() : 1;
        }
        return count;
    }

    // The number replaces %1, giving "Task 1", "Task 2" and so on; a name without a place marker,
    // such as "Daily", is used as it is. Must be called before the window starts.
    void addTasks(int count, const QString &name = QStringLiteral("Task %1"))
    {
        TaskStore tasks(dataFile("tasks.json"));
        for (int i = 1; i <= count; ++i) {
            // The last run lies far in the past, which makes each task due at the window's first
            // tick.
            tasks.AddTask({name.arg(i),
                           QStringLiteral("Local"),
                           QStringLiteral("report"),
                           {},
                           m_folder.file(QStringLiteral("out/t.txt")),
                           60,
                           QStringLiteral("2001-01-01 00:00")});
        }
        tasks.SaveTasks();
    }

    // The log holds one JSON object per line. The newline at its end yields an empty last piece,
    // which is skipped; a line that does not parse would come back as an empty object and still
    // count.
    QList<QJsonObject> records() const
    {
        QList<QJsonObject> lines;
        for (const QByteArray &line : readFile(dataFile("runs.jsonl")).split('\n')) {
            if (!line.isEmpty()) {
                lines.append(QJsonDocument::fromJson(line).object());
            }
        }
        return lines;
    }

    // Gives a reference into the queue's own rows, so read it afresh after each tick instead of
    // keeping it.
    static const QueueEntry &row(TAppForm &form, int index) { return form.runQueue().rows().entry(index); }
    QString out(const char *name) const { return m_folder.file(QStringLiteral("out/") + QLatin1StringView(name)); }

    testsupport::LoopbackServer m_server;
    QStringList m_notifications;
    // The largest number of boxes runAll has seen over the whole test, not the number open now.
    int m_mostBoxes = 0;
};

TEST_F(RunReportsTest, ARowWaitingForItsNextAttemptLetsTheNextRowRunAndOnlyItsLastAttemptWrites)
{
    // One 503 only, so the requests come in this order: first row 503, second row 200, first row
    // again 200. That makes the three requests and three log lines checked below.
    m_server.replyFirst({busy()});
    auto form = startWithModel();
    // Replaces the ten milliseconds from startWithModel with a minute, so the first row is surely
    // still waiting while the second one runs. This is also where the "60 s" in the status text
    // comes from.
    form->setRetryBackoff([](int) { return qint64(60000); });
    run(*form, QStringLiteral("first"), out("a.txt"));
    run(*form, QStringLiteral("second"), out("b.txt"));

    form->Timer1Timer();
    ASSERT_TRUE(waitUntil([&] { return form->runner() == nullptr; }, 15000));
    EXPECT_EQ(row(*form, 0).Status, RunStatus::Retrying);
    // The bracket names the attempt to come, not the one that failed: attempt 1 is over, 2 is
    // next, and 3 are allowed when the settings say nothing about retries.
    EXPECT_EQ(QueueModel::field(row(*form, 0), QueueModel::StatusColumn), QStringLiteral("Retrying in 60 s (2 of 3)"));
    EXPECT_EQ(row(*form, 0).ImageName, QueueImage::Hourglass);
    // An attempt that will be repeated must leave no output file behind.
    EXPECT_FALSE(QFile::exists(out("a.txt")));

    form->Timer1Timer();
    // The run starts inside the tick, so the row is Working before any event is processed.
    EXPECT_EQ(row(*form, 1).Status, RunStatus::Working);
    ASSERT_TRUE(waitUntil([&] { return form->runner() == nullptr; }, 15000));
    EXPECT_EQ(row(*form, 1).Status, RunStatus::Finished);
    EXPECT_TRUE(QFile::exists(out("b.txt")));
    form->Timer1Timer(); // nothing is due: the row still waits
    EXPECT_EQ(form->runner(), nullptr);
    EXPECT_EQ(row(*form, 0).Status, RunStatus::Retrying);

    // The old clock is copied first. Calling steadyMs from inside its own replacement would
    // recurse without end.
    const std::function<qint64()> clock = form->runQueue().steadyMs;
    // Moves the queue's clock 61000 ms ahead, just past the 60000 ms delay, so the row falls due
    // without a real wait.
    form->runQueue().steadyMs = [clock] { return clock() + 61000; };
    form->Timer1Timer();
    EXPECT_EQ(row(*form, 0).Status, RunStatus::Working);
    ASSERT_TRUE(waitUntil([&] { return form->runner() == nullptr; }, 15000));
    EXPECT_EQ(row(*form, 0).Status, RunStatus::Finished);
    EXPECT_EQ(readFile(out("a.txt")), "Hello\r\n");
    // A file with a number in its name would mean that the first attempt had already used up the
    // plain name.
    EXPECT_FALSE(QFile::exists(out("a (2).txt")));
    EXPECT_EQ(m_server.requests().size(), 3u);

    const QList<QJsonObject> lines = records();
    // Each attempt gets a line when it ends, so the second row's line stands between the two of
    // the first row.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0].value(QStringLiteral("status")).toString(), QStringLiteral("Retrying"));
    EXPECT_EQ(lines[0].value(QStringLiteral("attempt")).toInt(), 1);
    EXPECT_EQ(lines[1].value(QStringLiteral("output")).toString(), out("b.txt"));
    EXPECT_EQ(lines[2].value(QStringLiteral("status")).toString(), QStringLiteral("Finished"));
    EXPECT_EQ(lines[2].value(QStringLiteral("attempt")).toInt(), 2);
    // A failure that is followed by a successful attempt never reaches the user as a box.
    EXPECT_TRUE(Dialogs::shownDialogs().isEmpty());
}

struct BurstCase
{
    const char *name;
    bool scheduled; // the tasks' own runs, or rows queued by hand
    bool showErrors;
};

class FailureBurstTest : public RunReportsTest, public ::testing::WithParamInterface<BurstCase>
{
};

TEST_P(FailureBurstTest, ThreeHundredFailuresOpenOneBoxAtMostAndAreCountedInTheStatusBar)
{
    const BurstCase &c = GetParam();
    constexpr int Runs = 300;
    // Retries=0 makes the first failure of each row its last, so 300 rows mean exactly 300
    // failures. The QByteArray at the front is needed for the pluses to join text instead of
    // adding pointers.
    writeSettings(QByteArray("Retries=0\r\nShowErrors=") + (c.showErrors ? "ON" : "OFF") + "\r\n");
    if (c.scheduled) {
        addTasks(Runs);
    }
    auto form = startWithModel(closedService());
    // Failures that come close together are gathered into a summary. A one-second period lets the
    // last summary arrive within the ten seconds allowed for it below.
    form->setNotificationQuietPeriodMs(1000);
    if (!c.scheduled) {
        for (int i = 0; i < Runs; ++i) {
            // Put straight into the queue, without a task, which is what makes these rows count as
            // queued by hand.
            form->runQueue().AddQueueEntry(QStringLiteral("Local"), QStringLiteral("p"), {}, out("h.txt"));
        }
    }
    runAll(*form);

    ASSERT_EQ(form->runQueue().rows().rowCount(), Runs);
    EXPECT_EQ(form->runQueue().failedCount(), Runs);
    EXPECT_LE(m_mostBoxes, 1);
    // Polled, because the panel need not be up to date at the moment the last run ends.
    ASSERT_TRUE(waitUntil([&] {
        return child<QPushButton>(form, "StatusBarFailedPanel")->text() == QStringLiteral("300 failed runs");
    })) << child<QPushButton>(form, "StatusBarFailedPanel")->text().toStdString();
    EXPECT_TRUE(child<QPushButton>(form, "StatusBarFailedPanel")->isVisibleTo(form.get()));

    if (c.showErrors) {
        ASSERT_NE(form->runErrorBox().box(), nullptr);
        // The box opened for the first failure and counts the others: 300 - 1 = 299.
        EXPECT_EQ(form->runErrorBox().box()->informativeText(),
                  QStringLiteral("299 more runs failed since; see the Queue tab"));
        // One dialog over the whole burst: the open box was updated, not closed and shown anew.
        EXPECT_EQ(Dialogs::shownDialogs().size(), 1);
        form->runErrorBox().box()->button(QMessageBox::Ok)->click();
        ASSERT_TRUE(waitUntil([&] { return openBoxes() == 0; }));
    } else {
        EXPECT_EQ(form->runErrorBox().box(), nullptr);
        EXPECT_TRUE(Dialogs::shownDialogs().isEmpty());
    }

    if (c.scheduled) {
        // Whatever "Show Errors" says: every failure is told, most of them summed up.
        ASSERT_TRUE(waitUntil([&] { return notifiedFailures() == Runs; }, 10000))
            << m_notifications.join(QLatin1Char('\n')).toStdString();
        // 300 failures must arrive in fewer than 150 messages, which holds only if summaries are
        // used.
        EXPECT_LT(m_notifications.size(), Runs / 2);
        // The first failure is told at once and by its task's name; only later ones are summed up.
        EXPECT_TRUE(m_notifications.constFirst().startsWith(QStringLiteral("Task \"Task 1\" failed: ")))
            << m_notifications.constFirst().toStdString();
    } else {
        EXPECT_TRUE(m_notifications.isEmpty()); // rows queued by hand are the user's to watch
    }

    // Starts from another tab, so that the change to the Queue tab can only come from the click on
    // the panel.
    child<QTabWidget>(form, "PageControl1")->setCurrentWidget(child<HomeTab>(form, "TabSheetHome"));
    child<QPushButton>(form, "StatusBarFailedPanel")->click();
    EXPECT_EQ(child<QTabWidget>(form, "PageControl1")->currentWidget(), child<QueueTab>(form, "TabSheetQueue"));
    // The click also selects the failed rows, which here are all 300.
    EXPECT_EQ(child<QueueTab>(form, "TabSheetQueue")->selectedRows().size(), Runs);
}

INSTANTIATE_TEST_SUITE_P(OriginAndShowErrors, FailureBurstTest,
                         ::testing::Values(BurstCase{"ScheduledWithErrorsShown", true, true},
                                           BurstCase{"ScheduledWithErrorsHidden", true, false},
                                           BurstCase{"ByHandWithErrorsShown", false, true},
                                           BurstCase{"ByHandWithErrorsHidden", false, false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(RunReportsTest, TheTaskListShowsTheLastResultAndPausesATaskThatKeepsFailing)
{
    // With no retries, each run of the task adds one to its failures in a row, and the second one
    // reaches the limit.
    writeSettings("Retries=0\r\nShowErrors=OFF\r\nPauseAfterFailures=2\r\n");
    addTasks(1, QStringLiteral("Daily"));
    auto form = startWithModel(closedService());
    QTreeView *list = child<QTreeView>(form, "ListViewS");
    ASSERT_EQ(list->model()->columnCount(), 5);
    EXPECT_EQ(headerText(list, 4), QStringLiteral("Last result"));

    runAll(*form);
    ASSERT_EQ(form->runQueue().rows().rowCount(), 1);
    const QString tip = (&form.core().rows())
                            ->data((&form.core().rows())->index(0, QueueModel::StatusColumn), Qt::ToolTipRole)
                            .toString();
    EXPECT_TRUE(tip.startsWith(QStringLiteral("Failed: "))) << tip.toStdString();
    // The summary comes first; notes about the run (such as a late start) follow it.
    EXPECT_TRUE(tip.contains(QStringLiteral("\nNo output file was written"))) << tip.toStdString();
    EXPECT_TRUE(cellText(list, 0, 4).startsWith(QStringLiteral("Failed: "))) << cellText(list, 0, 4).toStdString();
    EXPECT_FALSE(list->model()->index(0, 0).data(Qt::DecorationRole).value<QIcon>().isNull());
    // One failure is still below the limit of two.
    EXPECT_FALSE(form->tasks().TaskList().at(0).Paused);

    // Due again: the second failure in a row pauses it, and a paused task is not queued any more.
    form->tasks().task(0).LastRun = QStringLiteral("2001-01-01 00:00");
    runAll(*form);
    ASSERT_EQ(form->runQueue().rows().rowCount(), 2);
    EXPECT_TRUE(form->tasks().TaskList().at(0).Paused);
    EXPECT_TRUE(cellText(list, 0, 4).startsWith(QStringLiteral("Paused after 2 failures in a row")))
        << cellText(list, 0, 4).toStdString();
    // A second store reads the file back, which shows that the pause was saved and not only set in
    // memory.
    TaskStore onDisk(dataFile("tasks.json"));
    onDisk.LoadTasks();
    EXPECT_TRUE(onDisk.TaskList().at(0).Paused);
    // Due once more, but this time the tick must leave the queue at two rows because the task is
    // paused.
    form->tasks().task(0).LastRun = QStringLiteral("2001-01-01 00:00");
    form->Timer1Timer();
    EXPECT_EQ(form->runQueue().rows().rowCount(), 2);

    // Run Task resumes it.
    list->setCurrentIndex(list->model()->index(0, 0));
    child<QLineEdit>(form, "EditDest2")->setText(out("t.txt"));
    child<QPushButton>(form, "ButtonRunTask")->click();
    EXPECT_FALSE(form->tasks().TaskList().at(0).Paused);
    // The count goes back to 0 along with the pause; otherwise a single new failure would be
    // enough to pause the task again.
    EXPECT_EQ(form->tasks().TaskList().at(0).FailuresInRow, 0);
    EXPECT_EQ(form->runQueue().rows().rowCount(), 3);
}

TEST_F(RunReportsTest, TheOnFailureCommandRunsOnceAfterTheLastAttemptWithTheFactsInItsEnvironment)
{
    const QString hookFile = m_folder.file(QStringLiteral("hook.txt"));
    // Prints four variables, one per line, and appends them with >>. If the command ran after
    // every attempt, the file would hold more than four lines and the exact comparison below would
    // fail.
    writeSettings(QByteArray("ShowErrors=OFF\r\nOnFailureCommand=printf '%s\\n' \"$PROMPTWRIGHT_TASK\" "
                             "\"$PROMPTWRIGHT_STATUS\" \"$PROMPTWRIGHT_ATTEMPTS\" \"$PROMPTWRIGHT_OUTPUT\" >> '") +
                  hookFile.toUtf8() + "'\r\n");
    // Quotes, a command substitution and a semicolon in the name show that the shell gets it as
    // data from the environment. Were it pasted into the command text, "touch pwned" would run.
    const QString name = QStringLiteral(R"(Daily "it's" $(touch pwned); echo done)");
    TaskStore tasks(dataFile("tasks.json"));
    tasks.AddTask({name, QStringLiteral("Local"), QStringLiteral("report"), {}, out("r.txt"), 60, {}});
    tasks.SaveTasks();
    // Three 503s for three attempts; with one fewer, the last attempt would get the good answer
    // and the command would have no reason to run.
    m_server.replyFirst({busy(), busy(), busy()});
    auto form = startWithModel();
    child<QTreeView>(form, "ListViewS")->setCurrentIndex(child<QTreeView>(form, "ListViewS")->model()->index(0, 0));
    // Run Task queues what the editor holds, and the start filled its output box from the Home tab.
    child<QLineEdit>(form, "EditDest2")->setText(out("r.txt"));
    child<QPushButton>(form, "ButtonRunTask")->click();

    runAll(*form);
    EXPECT_EQ(row(*form, 0).Status, RunStatus::Failed);
    EXPECT_EQ(row(*form, 0).Attempt, 3);
    EXPECT_EQ(m_server.requests().size(), 3u);
    const QString tip = (&form.core().rows())->data((&form.core().rows())->index(0, 0), Qt::ToolTipRole).toString();
    EXPECT_TRUE(tip.startsWith(QStringLiteral("Failed after 3 attempts: The service answered with an error")))
        << tip.toStdString();
    // Unlike a run that got no answer at all, a final attempt answered with an error does write
    // its output file.
    EXPECT_TRUE(tip.endsWith(QStringLiteral("Written to ") + out("r.txt"))) << tip.toStdString();
    // The command runs on its own, so its file may be read only after it has ended.
    form->failureHook().waitForAll();

    EXPECT_EQ(QString::fromUtf8(readFile(hookFile)),
              name + QStringLiteral("\nFailed\n3\n") + out("r.txt") + QLatin1Char('\n'));
    // Looks in the test's folder and in the current directory, as a relative path could have
    // landed in either.
    EXPECT_FALSE(QFile::exists(m_folder.file(QStringLiteral("pwned"))));
    EXPECT_FALSE(QFile::exists(QStringLiteral("pwned")));
}

TEST_F(RunReportsTest, TheSettingsMenuSetsTheNumberOfRetries)
{
    auto form = startWithModel();
    // The input has to be set before the menu item is triggered, because the dialog takes it while
    // the trigger is still running.
    Dialogs::setNextInput(QStringLiteral("5"));
    child<QAction>(form, "Retries1")->trigger();
    EXPECT_TRUE(settingsText().contains("Retries=5\r\n")) << settingsText().constData();

    // Just above the range of 0 to 10: it brings up the message and leaves the saved 5 alone.
    Dialogs::setNextInput(QStringLiteral("11"));
    child<QAction>(form, "Retries1")->trigger();
    ASSERT_FALSE(Dialogs::shownDialogs().isEmpty());
    EXPECT_EQ(Dialogs::shownDialogs().constLast().message, QStringLiteral("Please enter a whole number from 0 to 10."));
    EXPECT_TRUE(settingsText().contains("Retries=5\r\n"));
    ASSERT_FALSE(Dialogs::shownInputs().isEmpty());
    // The input box opened with the saved value, not with the rejected 11.
    EXPECT_EQ(Dialogs::shownInputs().constLast().value, QStringLiteral("5"));
}

} // namespace

// However a run fails for the last time, the window tells it the same way: the status bar says it
// failed and, with Show Errors on, the ERROR box comes for it.
struct LastFailureCase
{
    const char *name;
    int status;           // the service's answer; 0: nothing listens
    bool modelMissing;    // the row names a model that is not there
    bool showErrors;
    const char *inReason; // a piece of the box's message
};

// Takes the server, the helpers and the box count from RunReportsTest, and adds only the table of
// cases.
class LastFailureTest : public RunReportsTest, public ::testing::WithParamInterface<LastFailureCase>
{
};

TEST_P(LastFailureTest, TheStatusBarSaysFailedAndTheErrorBoxFollowsShowErrors)
{
    const LastFailureCase &c = GetParam();
    // One retry, so that an error worth repeating goes through Retrying first and must still end
    // in the same status text and a single box.
    writeSettings(QByteArray("Retries=1\r\nShowErrors=") + (c.showErrors ? "ON" : "OFF") + "\r\n");
    if (c.status != 0) {
        // Set as the standing answer, not with replyFirst, so that a second attempt meets the same
        // error.
        m_server.reply(CannedReply{c.status, R"({"error": {"message": "the service says no"}})"});
    }
    auto form = startWithModel(c.status == 0 ? closedService() : QString());
    if (c.modelMissing) {
        // Queued directly, since the name matches no model in the store.
        form->runQueue().AddQueueEntry(QStringLiteral("Gone"), QStringLiteral("p"), {}, out("g.txt"));
    } else {
        run(*form, QStringLiteral("hi"), out("f.txt"));
    }
    runAll(*form);

    ASSERT_EQ(row(*form, 0).Status, RunStatus::Failed);
    const QString status = child<QLabel>(form, "StatusBar1Panel")->text();
    EXPECT_TRUE(status.startsWith(QStringLiteral("Failed ("))) << status.toStdString();
    if (!c.showErrors) {
        EXPECT_EQ(form->runErrorBox().box(), nullptr);
        EXPECT_TRUE(Dialogs::shownDialogs().isEmpty());
        return;
    }
    ASSERT_NE(form->runErrorBox().box(), nullptr);
    // Exactly one box, however many attempts the row took.
    ASSERT_EQ(Dialogs::shownDialogs().size(), 1);
    const Dialogs::ShownDialog &box = Dialogs::shownDialogs().constFirst();
    EXPECT_EQ(box.windowCaption, QStringLiteral("ERROR"));
    EXPECT_TRUE(box.message.contains(QLatin1StringView(c.inReason))) << box.message.toStdString();
}

// Where the service answers, the box must quote its message; with nobody listening it must name
// the address, and with a missing model the model's name.
INSTANTIATE_TEST_SUITE_P(
    EveryWayToFail, LastFailureTest,
    ::testing::Values(LastFailureCase{"ServerErrorAfterItsRetries", 500, false, true, "the service says no"},
                      LastFailureCase{"TooManyRequests", 429, false, true, "the service says no"},
                      LastFailureCase{"Unauthorised", 401, false, true, "the service says no"},
                      LastFailureCase{"UnauthorisedWithErrorsHidden", 401, false, false, ""},
                      LastFailureCase{"NoAnswer", 0, false, true, "127.0.0.1"},
                      LastFailureCase{"ModelMissing", 200, true, true, "Gone"}),
    [](const auto &info) { return std::string(info.param.name); });

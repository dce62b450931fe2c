// Prompts run for real through the window: Run, the queue tick, the runner thread, a loopback service
// and the output file, and scheduled tasks that run by themselves.
#include "config/modelstore.h"
#include "config/taskstore.h"
#include "platform/schedulerlock.h"
#include "queue/queuemodel.h"
#include "queue/runqueue.h"
#include "tests/ai/loopbackserver.h"
#include "tests/app/appfixture.h"
#include "ui/hometab.h"
#include "ui/queuetab.h"
#include "ui/taskstab.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTimer>
#include <QTreeView>

namespace {

using testsupport::child;

using testsupport::CannedReply;
using testsupport::readFile;
using testsupport::waitUntil;

// Inside the raw string \n is a JSON escape, so the answer is two lines of Markdown: a heading and
// a paragraph. The usage counts come back in the row's tooltip and in runs.jsonl.
const std::string Answer =
    R"({"output": [{"type": "message", "content": [{"type": "output_text", "text": "# Hello\nworld"}]}],
  "usage": {"input_tokens": 3, "output_tokens": 2, "total_tokens": 5}})";

// Tests follow one order: write settings, models and tasks, open the window with its timer
// stopped, queue rows, then tick by hand. A tick starts a run on the runner thread, and runner()
// is null again once that run is over, which is what the waits look for.
class RunTest : public AppFormTest
{
protected:
    void SetUp() override
    {
        AppFormTest::SetUp();
        // Given without a path, this reply serves whatever address the run asks for. A test that
        // needs another answer calls reply() again before its tick.
        m_server.reply(CannedReply{200, Answer});
    }

    // A window whose first model is "Local", served by the loopback server; the tick is driven by hand.
    AppWindow startWithModel(const QString &apiUrl = {})
    {
        ModelStore store(dataFile("models.json"));
        TModelConfig model;
        model.Name = QStringLiteral("Local");
        // An address passed in takes the place of the loopback server, which lets a test point the
        // model at a port where nobody listens.
        model.APIURL = apiUrl.isEmpty() ? m_server.url() : apiUrl;
        model.APIKey = QStringLiteral("key");
        model.Model = QStringLiteral("tiny");
        model.Temperature = QStringLiteral("0.5");
        model.MaxTokens = 100;
        model.ConnectionTimeout = 5;
        model.ResponseTimeout = 5;
        store.AddModel(model);
        // The file must be complete before start(), because the window takes its models from it.
        store.SaveModels();
        auto form = start();
        child<QTimer>(form, "Timer1")->stop();
        return form;
    }

    // Only queues the row, as a user would from the Home tab; nothing is sent until the next tick.
    void run(TAppForm &form, const QString &prompt, const QString &output)
    {
        child<QPlainTextEdit>(&form, "Memo1")->setPlainText(prompt);
        child<QLineEdit>(&form, "EditDest")->setText(output);
        child<QPushButton>(&form, "ButtonAddToQ")->click();
    }

    // One tick, then the wait for the run it started.
    static void tickAndFinish(TAppForm &form)
    {
        form.Timer1Timer();
        // A failed ASSERT leaves this helper only, and the test goes on with its own checks. A
        // tick that merely queued a task leaves runner() null, so the wait is then satisfied at
        // once.
        ASSERT_TRUE(waitUntil([&] { return form.runner() == nullptr; }, 15000));
    }

    // tasks.json with one hourly task, "Daily", last run long ago.
    void writeDueTask()
    {
        TaskStore tasks(dataFile("tasks.json"));
        // The interval is 60 minutes and the last run was in 2001, so the task is due under the
        // real clock and under the fixed one a test may set.
        tasks.AddTask({QStringLiteral("Daily"),
                       QStringLiteral("Local"),
                       QStringLiteral("report"),
                       {},
                       out("daily.txt"),
                       60,
                       QStringLiteral("2001-01-01 00:00")});
        tasks.SaveTasks();
    }

    // Addresses rows by position, not by ID: after a row above is removed, the same index means
    // another row.
    static const QueueEntry &row(TAppForm &form, int index) { return form.runQueue().rows().entry(index); }
    static QString status(TAppForm &form) { return child<QLabel>(&form, "StatusBar1Panel")->text(); }

    QString out(const char *name) const { return m_folder.file(QStringLiteral("out/") + QLatin1StringView(name)); }

    // Belongs to the fixture, so it outlives the windows local to a test and can still answer
    // while one of them closes.
    testsupport::LoopbackServer m_server;
};

TEST_F(RunTest, RunQueuesRowsThatStartOneAfterAnotherAndWriteFreshFiles)
{
    auto form = startWithModel();
    // All three rows ask for the same path, which is what later leads to the numbered file names.
    for (int i = 0; i < 3; ++i) {
        run(*form, QStringLiteral("Say hello"), out("r.txt"));
    }
    ASSERT_EQ(form->runQueue().rows().rowCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(row(*form, i).ID, QString::number(i + 1));
        EXPECT_EQ(row(*form, i).Status, RunStatus::Waiting);
        EXPECT_EQ(row(*form, i).ImageName, QStringLiteral("hourglass"));
    }
    // The selection follows the row added last, index 2, and does not keep the earlier ones.
    EXPECT_EQ(child<QueueTab>(form, "TabSheetQueue")->selectedRows(), QList<int>{2});

    // Checked before any wait: one tick starts one row, and the others stay Waiting while the
    // runner is busy.
    form->Timer1Timer();
    EXPECT_EQ(row(*form, 0).Status, RunStatus::Working);
    EXPECT_EQ(row(*form, 0).ImageName, QStringLiteral("gear"));
    EXPECT_EQ(row(*form, 1).Status, RunStatus::Waiting);
    ASSERT_TRUE(waitUntil([&] { return form->runner() == nullptr; }, 15000));

    EXPECT_EQ(row(*form, 0).Status, RunStatus::Finished);
    EXPECT_EQ(row(*form, 0).ImageName, QStringLiteral("check-icon"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d sec$")).match(row(*form, 0).Elapsed).hasMatch())
        << row(*form, 0).Elapsed.toStdString();
    // "Say hello" has 9 characters. The CRLF that ends the prompt in temp.txt is not counted for a
    // typed prompt.
    EXPECT_EQ(row(*form, 0).Length, QStringLiteral("9"));
    EXPECT_TRUE(status(*form).startsWith(QStringLiteral("Finished (")));
    // The LF in the answer becomes CRLF and a final CRLF is added: two lines in, two complete
    // lines out.
    EXPECT_EQ(readFile(out("r.txt")), "# Hello\r\nworld\r\n");
    EXPECT_EQ(readFile(dataFile("temp.txt")), "Say hello\r\n");
    // The end of a run does not start the next row by itself; that takes another tick.
    EXPECT_EQ(row(*form, 1).Status, RunStatus::Waiting);

    tickAndFinish(*form);
    tickAndFinish(*form);
    // r.txt exists by now, so the second row gets "r (2).txt", and with both taken the third gets
    // "r (3).txt". The row shows the path really written.
    EXPECT_EQ(row(*form, 1).OutputFile, out("r (2).txt"));
    EXPECT_EQ(row(*form, 2).OutputFile, out("r (3).txt"));
    EXPECT_EQ(readFile(out("r (3).txt")), "# Hello\r\nworld\r\n");
    EXPECT_EQ(m_server.requests().size(), 3u);
    EXPECT_TRUE(Dialogs::shownDialogs().isEmpty());
}

TEST_F(RunTest, ServiceErrorWritesItsBodyAndFailsTheRow)
{
    // A 401 is final: the row is Failed after a single tick, unlike the 503 in the last test,
    // which leaves its row Retrying.
    m_server.reply(CannedReply{401, R"({"error": "bad key"})"});
    auto form = startWithModel();
    run(*form, QStringLiteral("hi"), out("e.txt"));
    tickAndFinish(*form);

    EXPECT_EQ(row(*form, 0).Status, RunStatus::Failed);
    EXPECT_EQ(row(*form, 0).ImageName, QStringLiteral("exclamation"));
    // The body of the error answer goes to the output file like a normal answer, with the closing
    // CRLF.
    EXPECT_EQ(readFile(out("e.txt")), "{\"error\": \"bad key\"}\r\n");
    // An error answer is a failed run like any other: the status bar and the ERROR box say so.
    EXPECT_TRUE(status(*form).startsWith(QStringLiteral("Failed ("))) << status(*form).toStdString();
    // An ASSERT because constFirst() below must not be called on an empty list.
    ASSERT_EQ(Dialogs::shownDialogs().size(), 1);
    EXPECT_EQ(Dialogs::shownDialogs().constFirst().windowCaption, QStringLiteral("ERROR"));
    EXPECT_TRUE(Dialogs::shownDialogs().constFirst().message.contains(QStringLiteral("The service answered with an error")))
        << Dialogs::shownDialogs().constFirst().message.toStdString();
}

TEST_F(RunTest, UnreachableServiceFailsTheRowWithTheTransportMessage)
{
    // Without this the failed connection could leave the row waiting for another attempt instead
    // of Failed.
    writeSettings("Retries=0\r\n"); // a single try
    auto form = startWithModel(QStringLiteral("http://127.0.0.1:%1").arg(testsupport::closedLoopbackPort()));
    run(*form, QStringLiteral("hi"), out("t.txt"));
    tickAndFinish(*form);
    // The box may appear a little after the runner is gone, so it gets a wait of its own.
    ASSERT_TRUE(waitUntil([&] { return !Dialogs::shownDialogs().isEmpty(); }));

    EXPECT_EQ(row(*form, 0).Status, RunStatus::Failed);
    EXPECT_EQ(row(*form, 0).ImageName, QStringLiteral("exclamation"));
    EXPECT_TRUE(status(*form).startsWith(QStringLiteral("Failed ("))) << status(*form).toStdString();
    // No answer arrived, so there is nothing to write, in contrast to an HTTP error with a body.
    // The prompt is in temp.txt all the same, since it is saved before the request.
    EXPECT_FALSE(QFile::exists(out("t.txt")));
    EXPECT_EQ(readFile(dataFile("temp.txt")), "hi\r\n");
    const Dialogs::ShownDialog &dialog = Dialogs::shownDialogs().constFirst();
    EXPECT_EQ(dialog.windowCaption, QStringLiteral("ERROR"));
    EXPECT_FALSE(dialog.message.isEmpty());
}

TEST_F(RunTest, MissingModelFailsItsRowAndTheNextRowStartsInTheSameTick)
{
    auto form = startWithModel();
    // Added straight to the queue, because "Gone" is not among the stored models and could not be
    // chosen in the window.
    form->runQueue().AddQueueEntry(QStringLiteral("Gone"), QStringLiteral("p"), {}, out("g.txt"));
    run(*form, QStringLiteral("hi"), out("h.txt"));

    form->Timer1Timer();
    // A row that fails before its run begins does not use up the tick: the same call goes on to
    // the next row and starts it.
    EXPECT_EQ(row(*form, 0).Status, RunStatus::Failed);
    EXPECT_EQ(row(*form, 0).ImageName, QStringLiteral("exclamation"));
    EXPECT_EQ(row(*form, 1).Status, RunStatus::Working);
    ASSERT_EQ(Dialogs::shownDialogs().size(), 1);
    EXPECT_EQ(Dialogs::shownDialogs().constFirst().message, QStringLiteral("Model not found: Gone"));
    EXPECT_EQ(Dialogs::shownDialogs().constFirst().windowCaption, QStringLiteral("ERROR"));
    ASSERT_TRUE(waitUntil([&] { return form->runner() == nullptr; }, 15000));
    EXPECT_TRUE(QFile::exists(out("h.txt")));
}

TEST_F(RunTest, OverwriteMarkerReplacesTheSameFileAndHtmlPathsGetAPage)
{
    auto form = startWithModel();
    // The "!" in front of the path asks for overwriting. Both rows name one file, so the second
    // run has to replace what the first one wrote.
    run(*form, QStringLiteral("one"), QLatin1Char('!') + out("Report.HTML"));
    run(*form, QStringLiteral("two"), QLatin1Char('!') + out("Report.HTML"));
    tickAndFinish(*form);
    tickAndFinish(*form);

    // The row keeps the path as typed, marker included, while the file on disk has the name
    // without it.
    EXPECT_EQ(row(*form, 1).OutputFile, QLatin1Char('!') + out("Report.HTML"));
    EXPECT_FALSE(QFile::exists(out("Report (2).HTML")));
    // The capitals in ".HTML" must not matter: the path still gets a full page and not the
    // Markdown text.
    const QByteArray page = readFile(out("Report.HTML"));
    EXPECT_TRUE(page.startsWith("<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<meta charset=\"utf-8\">\r\n"
                                "<meta http-equiv=\"Content-Security-Policy\""))
        << page.constData();
    // The title is the file name without its extension, and the Markdown heading and paragraph
    // below have become h1 and p elements.
    EXPECT_TRUE(page.contains("<title>Report</title>")) << page.constData();
    EXPECT_TRUE(page.contains("<h1>Hello</h1>\r\n<p>world</p>\r\n</body>\r\n</html>\r\n")) << page.constData();
}

TEST_F(RunTest, RelativeOutputPathIsRefusedBeforeAnythingIsQueuedOrPaidFor)
{
    auto form = startWithModel();
    const struct
    {
        const char *typed;
        // The second case shows that "!" is taken off before the path is judged and before it is
        // named in the message.
        const char *named;
    } cases[] = {{"result.txt", "result.txt"}, {"!answers/result.txt", "answers/result.txt"}};
    for (const auto &c : cases) {
        // Cleared for each case, so that the count of one below belongs to this click alone.
        Dialogs::clearShownDialogs();
        run(*form, QStringLiteral("hi"), QString::fromUtf8(c.typed));
        ASSERT_EQ(Dialogs::shownDialogs().size(), 1) << c.typed;
        const Dialogs::ShownDialog &shown = Dialogs::shownDialogs().constFirst();
        EXPECT_EQ(shown.windowCaption, QStringLiteral("Warning"));
        EXPECT_TRUE(shown.message.contains(QLatin1Char('"') + QString::fromUtf8(c.named) + QLatin1Char('"')))
            << shown.message.toStdString();
        EXPECT_EQ(form->runQueue().rows().rowCount(), 0) << c.typed;
    }
    // A tick after the refusals proves that no hidden row was left behind to send something.
    form->Timer1Timer();
    EXPECT_TRUE(m_server.requests().empty());

    // "Run Task" and "Save Task" refuse it too, before stamping or saving anything.
    child<QLineEdit>(form, "EditTaskName")->setText(QStringLiteral("Relative"));
    child<QPlainTextEdit>(form, "Memo2")->setPlainText(QStringLiteral("hi"));
    child<QLineEdit>(form, "EditDest2")->setText(QStringLiteral("out.txt"));
    Dialogs::clearShownDialogs();
    child<QPushButton>(form, "ButtonSaveTask")->click();
    ASSERT_EQ(Dialogs::shownDialogs().size(), 1);
    EXPECT_TRUE(Dialogs::shownDialogs().constFirst().message.contains(QStringLiteral("\"out.txt\"")));
    // The refusal comes before the task is added, so the list is still empty and not holding a
    // task with a bad path.
    EXPECT_TRUE(form->tasks().TaskList().isEmpty());
}

TEST_F(RunTest, ScheduledTaskWithAnOutputPathWithoutFolderFailsAfterTheRequest)
{
    // A task written into tasks.json by hand reaches the queue; the writer then refuses the path.
    TaskStore tasks(dataFile("tasks.json"));
    // Writing the file directly goes around the check that the task editor makes on the path.
    tasks.AddTask({QStringLiteral("Daily"), QStringLiteral("Local"), QStringLiteral("report"), {},
                   QStringLiteral("result.txt"), 60, QStringLiteral("2001-01-01 00:00")});
    tasks.SaveTasks();
    auto form = startWithModel();
    form->Timer1Timer(); // idle: the scheduler queues the task
    tickAndFinish(*form);

    // The path is refused only when the answer is to be written, so the request has been made by
    // then.
    EXPECT_EQ(m_server.requests().size(), 1u);
    EXPECT_EQ(row(*form, 0).Status, RunStatus::Failed);
    ASSERT_TRUE(waitUntil([&] { return !Dialogs::shownDialogs().isEmpty(); }));
    // The answer was paid for: it is kept in the data folder, and the message says where.
    const QString kept = dataFile("unsaved/result.txt");
    EXPECT_EQ(Dialogs::shownDialogs().constFirst().message,
              QStringLiteral("Unable to create directory (the answer was kept in %1)").arg(kept));
    // The kept copy has the file name the task asked for and the same text a successful run would
    // have written.
    EXPECT_EQ(readFile(kept), "# Hello\r\nworld\r\n");
}

TEST_F(RunTest, RemovingFinishedRowsAboveARunningRowLeavesItsRunAlone)
{
    auto form = startWithModel();
    run(*form, QStringLiteral("first"), out("a.txt"));
    run(*form, QStringLiteral("second"), out("b.txt"));
    tickAndFinish(*form);
    // The delay of 800 ms keeps the second run in progress while the rows above it are deleted.
    m_server.reply(CannedReply{200, Answer, "application/json", std::chrono::milliseconds(800)});
    form->Timer1Timer();
    ASSERT_EQ(row(*form, 1).Status, RunStatus::Working);

    QTableView *list = child<QTableView>(form, "ListViewQ");
    // The selection includes the Working row, yet deleting must take only the finished one and
    // leave one row.
    list->selectAll();
    form->findChild<QAction *>(QStringLiteral("Delete1"))->trigger();
    ASSERT_EQ(form->runQueue().rows().rowCount(), 1);
    ASSERT_TRUE(waitUntil([&] { return form->runner() == nullptr; }, 15000));

    // The row with ID 2 has moved from index 1 to index 0 during its run. Its result must still
    // reach it, so a run may not remember its row by position. Length 6 is "second".
    EXPECT_EQ(row(*form, 0).ID, QStringLiteral("2"));
    EXPECT_EQ(row(*form, 0).Status, RunStatus::Finished);
    EXPECT_EQ(row(*form, 0).Length, QStringLiteral("6"));
    EXPECT_EQ(row(*form, 0).OutputFile, out("b.txt"));
}

TEST_F(RunTest, ClosingTheWindowDuringARunEndsTheRunWithoutWritingIt)
{
    // The answer is held back for 300 ms, so the window is closed while the request is still open.
    m_server.reply(CannedReply{200, Answer, "application/json", std::chrono::milliseconds(300)});
    auto form = startWithModel();
    run(*form, QStringLiteral("hi"), out("late.txt"));
    form->Timer1Timer();
    ASSERT_NE(form->runner(), nullptr);
    // Destroying the window has to end the runner thread too; a run that went on could still write
    // the file.
    form.reset();
    EXPECT_FALSE(QFile::exists(out("late.txt")));
}

TEST_F(RunTest, DueTaskRunsByItselfAndIsStamped)
{
    writeDueTask();
    auto form = startWithModel();
    const QDateTime now(QDate(2026, 12, 15), QTime(9, 41, 30));
    // A fixed clock makes the stamp predictable. It is cut to the minute, so 09:41:30 becomes
    // "09:41".
    form->setClock([now] { return now; });

    form->Timer1Timer(); // idle: the scheduler queues the task
    ASSERT_EQ(form->runQueue().rows().rowCount(), 1);
    // The stamp is set when the task is queued, not when its run ends, and is saved to tasks.json
    // in the same tick. This keeps a later tick from queuing the task twice.
    EXPECT_EQ(form->tasks().TaskList().at(0).LastRun, QStringLiteral("2026-12-15 09:41"));
    EXPECT_TRUE(readFile(dataFile("tasks.json")).contains("2026-12-15 09:41"));
    tickAndFinish(*form);

    EXPECT_EQ(readFile(out("daily.txt")), "# Hello\r\nworld\r\n");
    // The clock has not moved, so 0 of the 60 minutes have passed since the stamp.
    form->Timer1Timer(); // not due again
    EXPECT_EQ(form->runQueue().rows().rowCount(), 1);
}

TEST_F(RunTest, RunTaskStampsAndQueuesTheEditorAndScheduleMakesANewTask)
{
    auto form = startWithModel();
    form->setClock([] { return QDateTime(QDate(2026, 1, 2), QTime(3, 4)); });
    child<QPlainTextEdit>(form, "Memo1")->setPlainText(QStringLiteral("line 1\nline 2"));
    child<QLineEdit>(form, "EditDest")->setText(out("s.txt"));
    // Scheduling copies prompt and path into a new task but neither stamps nor queues it, hence
    // the empty LastRun and the empty queue.
    child<QPushButton>(form, "ButtonSchedule")->click();
    ASSERT_EQ(form->tasks().TaskList().size(), 1);
    const TTaskConfig task = form->tasks().TaskList().at(0);
    EXPECT_EQ(task.Name, QStringLiteral("New Task"));
    EXPECT_EQ(task.Prompt, QStringLiteral("line 1\r\nline 2"));
    EXPECT_EQ(task.LastRun, QString());
    EXPECT_EQ(form->runQueue().rows().rowCount(), 0);

    // No task is selected by the test: the button works because scheduling left the new one
    // selected.
    child<QPushButton>(form, "ButtonRunTask")->click();
    EXPECT_EQ(form->tasks().TaskList().at(0).LastRun, QStringLiteral("2026-01-02 03:04"));
    ASSERT_EQ(form->runQueue().rows().rowCount(), 1);
    EXPECT_EQ(row(*form, 0).Prompt, QStringLiteral("line 1\r\nline 2"));
    EXPECT_EQ(row(*form, 0).OutputFile, out("s.txt"));

    // With nothing selected the button must only show its message; the row count stays at the one
    // queued above.
    child<QTreeView>(form, "ListViewS")->clearSelection();
    child<QPushButton>(form, "ButtonRunTask")->click();
    EXPECT_EQ(Dialogs::shownDialogs().constLast().message, QStringLiteral("Please select a task to run."));
    EXPECT_EQ(form->runQueue().rows().rowCount(), 1);
}

TEST_F(RunTest, WindowAndTaskRunsAreRecordedWithTheirCountsShownInTheRowsTooltip)
{
    writeDueTask();
    auto form = startWithModel();
    // The hand-made row is queued before the first tick, so the queue is not idle and the task has
    // to wait. That fixes the order: row 0 is the window's run, row 1 the task's.
    run(*form, QStringLiteral("Say hello"), out("r.txt"));
    tickAndFinish(*form);
    form->Timer1Timer(); // idle: the scheduler queues the task
    tickAndFinish(*form);

    const QueueModel &rows = form->runQueue().rows();
    ASSERT_EQ(rows.rowCount(), 2);
    // The three numbers are the usage counts from the Answer constant.
    EXPECT_TRUE(rows.data(rows.index(0, 0), Qt::ToolTipRole)
                    .toString()
                    .endsWith(QStringLiteral("Input tokens: 3, output tokens: 2, total tokens: 5")));
    const QList<QByteArray> lines = readFile(dataFile("runs.jsonl")).split('\n');
    ASSERT_EQ(lines.size(), 3); // two lines and the end of the last
    // A run started by hand has no task, which is recorded as null and not as an empty name.
    EXPECT_TRUE(lines[0].contains(R"("origin":"window","task":null,"model":"Local","status":"Finished")"));
    EXPECT_TRUE(lines[0].contains(R"("inputTokens":3,"outputTokens":2)"));
    EXPECT_TRUE(lines[0].contains(R"("output":")" + out("r.txt").toUtf8() + '"'));
    EXPECT_TRUE(lines[1].contains(R"("origin":"task","task":"Daily","model":"Local","status":"Finished")"));
    // Neither the prompt nor the API key, whose value here is "key", may end up in the run log.
    EXPECT_FALSE(lines[0].contains("Say hello"));
    EXPECT_FALSE(lines[0].contains("\"key\""));
}

TEST_F(RunTest, WhileServeHoldsTheFolderTheWindowRunsOnlyHandQueuedRowsAndSaysSo)
{
    writeDueTask();
    auto form = startWithModel();
    // serve claims the folder and waits for the window to hand its lock over.
    auto claim = std::make_unique<SchedulerLock>();
    // The claim comes before the lock. It is the signal that makes the window give up a lock it
    // has held since it opened.
    ASSERT_TRUE(claim->tryAcquireFile(SchedulerLock::claimFile(form->DataFolder())));
    auto lock = std::make_unique<SchedulerLock>();
    EXPECT_FALSE(lock->tryAcquire(form->DataFolder())); // the window schedules until it sees the claim

    // On this tick the window sees the claim, lets go of the lock and does no scheduling, which is
    // why the next line can take the lock.
    form->Timer1Timer();
    ASSERT_TRUE(lock->tryAcquire(form->DataFolder()));
    EXPECT_EQ(form->runQueue().rows().rowCount(), 0);
    EXPECT_FALSE(child<QLabel>(form, "StatusBarSchedulerPanel")->isHidden());
    EXPECT_EQ(child<QLabel>(form, "StatusBarSchedulerPanel")->text(),
              QStringLiteral("Scheduled tasks are run by promptwright serve"));
    // The due task is left unstamped as well as unqueued, so whoever holds the lock still finds it
    // due.
    EXPECT_EQ(form->tasks().TaskList().at(0).LastRun, QStringLiteral("2001-01-01 00:00"));

    run(*form, QStringLiteral("Say hello"), out("r.txt"));
    tickAndFinish(*form);
    EXPECT_EQ(row(*form, 0).Status, RunStatus::Finished);

    // Both have to go before the window may schedule again. One tick is then enough to take the
    // lock back, hide the note and queue the task that stayed due.
    lock.reset();
    claim.reset();
    form->Timer1Timer();
    EXPECT_TRUE(child<QLabel>(form, "StatusBarSchedulerPanel")->isHidden());
    ASSERT_EQ(form->runQueue().rows().rowCount(), 2);
    EXPECT_EQ(row(*form, 1).TaskName, QStringLiteral("Daily"));
}

TEST_F(RunTest, TwoWindowsOnOneFolder_OnlyTheFirstSchedulesAndTheSecondTakesOverOnceItCloses)
{
    writeDueTask();
    auto first = startWithModel();
    // Plain start() is enough, as models.json is already there from the first window.
    auto second = start();
    child<QTimer>(second, "Timer1")->stop();
    const auto panel = [](const AppWindow &form) { return child<QLabel>(form, "StatusBarSchedulerPanel"); };
    // The first window holds the lock from its opening, before any tick, so the order of opening
    // decides who schedules.
    EXPECT_TRUE(SchedulerLock::isHeld(first->DataFolder()));

    // The second window ticks first on purpose: being early must not let it queue the task.
    second->Timer1Timer();
    EXPECT_EQ(second->runQueue().rows().rowCount(), 0);
    EXPECT_FALSE(panel(second)->isHidden());
    EXPECT_EQ(panel(second)->text(),
              QStringLiteral("Scheduled tasks run in another window"));
    first->Timer1Timer();
    ASSERT_EQ(first->runQueue().rows().rowCount(), 1);
    EXPECT_EQ(row(*first, 0).TaskName, QStringLiteral("Daily"));
    EXPECT_TRUE(panel(first)->isHidden());
    tickAndFinish(*first);

    // What is queued by hand still runs in the second window.
    run(*second, QStringLiteral("Say hello"), out("second.txt"));
    tickAndFinish(*second);
    EXPECT_EQ(row(*second, 0).Status, RunStatus::Finished);

    // Closing the first window frees the lock, and the second picks it up on its next tick.
    first.reset();
    second->Timer1Timer();
    EXPECT_TRUE(panel(second)->isHidden());
    EXPECT_TRUE(SchedulerLock::isHeld(second->DataFolder()));
    // When the second window opened, the task still carried its 2001 stamp. It must go by the
    // stamp the first window has saved since, or it would queue the task again.
    EXPECT_EQ(second->runQueue().rows().rowCount(), 1); // the task ran once, in the first window
}

TEST_F(RunTest, ClosingTheWindowWhileARowWaitsForItsNextAttempt_RecordsItsRunAbandoned)
{
    CannedReply busy{503, R"({"error": "busy"})"};
    // The next attempt is a minute away, so it cannot begin during the test.
    busy.headers = {{"Retry-After", "60"}};
    m_server.reply(busy);
    auto form = startWithModel();
    run(*form, QStringLiteral("Say hello"), out("r.txt"));
    // Between two attempts there is no runner, so the wait ends here although the row is not
    // finished.
    tickAndFinish(*form);
    ASSERT_EQ(row(*form, 0).Status, RunStatus::Retrying);
    EXPECT_FALSE(QDir(dataFile("running")).entryList(QDir::Files).isEmpty()); // still a run in progress

    form.reset();
    const QList<QByteArray> lines = readFile(dataFile("runs.jsonl")).split('\n');
    // One line per attempt: the first, answered with 503, and the second, which never started.
    ASSERT_EQ(lines.size(), 3); // two lines and the end of the last
    EXPECT_TRUE(lines[0].contains(R"("status":"Retrying")")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains(R"("status":"Abandoned")")) << lines[1].toStdString();
    // The abandoned attempt wrote no file, so its output is null.
    EXPECT_TRUE(lines[1].contains(R"("output":null)")) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].contains("The window was closed while the run waited for its next attempt"));
    EXPECT_TRUE(lines[1].contains(R"("attempt":2)")) << lines[1].toStdString();
    // The entry in the running folder lasts through the wait between attempts and has to be gone
    // once the run is recorded as Abandoned.
    EXPECT_TRUE(QDir(dataFile("running")).entryList(QDir::Files).isEmpty());
}

} // namespace

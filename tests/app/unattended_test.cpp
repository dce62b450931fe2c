// Unattended runs through the whole window: a scheduled task whose model's service is down is answered
// by its fallback model, and the task editor keeps the task's fallback, missed-times and stale settings.
#include "config/modelstore.h"
#include "config/taskstore.h"
#include "queue/queuemodel.h"
#include "queue/runqueue.h"
#include "tests/ai/loopbackserver.h"
#include "tests/app/appfixture.h"
#include "ui/runnotifier.h"

#include <QAction>
#include <QComboBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QTreeView>

namespace {

using testsupport::CannedReply;
using testsupport::child;
using testsupport::readFile;
using testsupport::waitUntil;

// Lets scheduled tasks run in the real window with two models, one pointing at a closed port and
// one at a loopback server that gives the answer below. Settings, tasks and earlier run records
// are written to the data folder before the window starts, and some tests change them again while
// it is open. Time passes only through calls of Timer1Timer, and a task is made due by a last run
// far in the past. Results are read from the queue's rows, the collected notifications, the
// requests the server got and the files on disk.
const std::string UnattendedAnswer =
    R"({"output": [{"type": "message", "content": [{"type": "output_text", "text": "Hello"}]}],
  "usage": {"input_tokens": 3, "output_tokens": 2, "total_tokens": 5}})";

class UnattendedTest : public AppFormTest
{
protected:
    void SetUp() override
    {
        AppFormTest::SetUp();
        m_server.reply(CannedReply{200, UnattendedAnswer});
        // Keeps the message and drops the first argument. The lambda holds this fixture's address,
        // so TearDown has to take the hook out again.
        Notifications::setHook([this](const QString &, const QString &message) { m_notifications.append(message); });
        ModelStore store(dataFile("models.json"));
        // Nothing should listen on this port, so a request to this model fails without any canned
        // error.
        store.AddModel(TModelConfig{QStringLiteral("Down"),
                                    QStringLiteral("http://127.0.0.1:%1").arg(testsupport::closedLoopbackPort()),
                                    QStringLiteral("key"), QStringLiteral("tiny"), QStringLiteral("0.5"), 100, 5, 5});
        store.AddModel(TModelConfig{QStringLiteral("Local"), m_server.url(), QStringLiteral("key"),
                                    QStringLiteral("tiny"), QStringLiteral("0.5"), 100, 5, 5});
        store.SaveModels();
    }
    void TearDown() override
    {
        // Done before the fixture goes away: a later notification would otherwise be appended to a
        // list that no longer exists.
        Notifications::setHook({});
        AppFormTest::TearDown();
    }

    // Settings, models and tasks have to be on disk by now. The timer is stopped so that only the
    // tests tick, and the backoff is a constant 10 whatever its argument, which keeps waits
    // between retries short.
    AppWindow startStopped()
    {
        auto form = start();
        child<QTimer>(form, "Timer1")->stop();
        form->setRetryBackoff([](int) { return qint64(10); });
        return form;
    }

    // Loads before it adds, so a second call appends to the first one's task instead of replacing
    // it. The order of the calls is the order of the rows in the task list.
    void addTask(const TTaskConfig &task)
    {
        TaskStore tasks(dataFile("tasks.json"));
        tasks.LoadTasks();
        tasks.AddTask(task);
        tasks.SaveTasks();
    }

    // An interval of 60 minutes and a last run in 2001 make the task due at the first tick. A test
    // that wants it quiet sets LastRun to a recent time. Fallback, missed-times and stale settings
    // keep their defaults unless a test fills them in.
    TTaskConfig task(const QString &name, const QString &model) const
    {
        return TTaskConfig{name, model, QStringLiteral("report"), {}, m_folder.file(QStringLiteral("out/t.txt")),
                           60, QStringLiteral("2001-01-01 00:00")};
    }

    // Ticks until every row has ended.
    void runAll(TAppForm &form)
    {
        // Any status other than these four counts as still to do. A new final status has to be
        // added here, or runAll would keep ticking for a row that has ended. An empty queue is not
        // active.
        const auto active = [&] {
            for (const QueueEntry &entry : form.runQueue().rows().entries()) {
                if (entry.Status != RunStatus::Finished && entry.Status != RunStatus::Failed &&
                    entry.Status != RunStatus::Skipped && entry.Status != RunStatus::SkippedBudget) {
                    return true;
                }
            }
            return false;
        };
        // The tick comes first because it is what queues a due task; a check before it would find
        // no rows and leave at once. With two due tasks the loop goes on until both rows have
        // ended. A wait that times out leaves only this method, and the test body goes on to its
        // own checks.
        do {
            form.Timer1Timer();
            ASSERT_TRUE(waitUntil([&] { return form.runner() == nullptr; }, 15000));
        } while (active());
    }

    // Gives one object for each line of runs.jsonl, in file order. The newline after the last
    // record leaves an empty piece when the text is split, which is skipped so that it does not
    // count as a record.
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

    testsupport::LoopbackServer m_server;
    QStringList m_notifications;
};

} // namespace

// The task names the unreachable model and has the working one as its fallback. One queue row must
// cover both attempts, while runs.jsonl keeps a record of each.
TEST_F(UnattendedTest, AScheduledTaskWhoseServiceIsDownIsAnsweredByItsFallbackAndTheRowSaysBy)
{
    // With no retries the first model is asked once, so exactly two records are expected further
    // down.
    writeSettings("Retries=0\r\nShowErrors=OFF\r\n");
    TTaskConfig daily = task(QStringLiteral("Daily"), QStringLiteral("Down"));
    daily.Fallback = {QStringLiteral("Local")};
    addTask(daily);
    auto form = startStopped();

    runAll(*form);
    ASSERT_EQ(form->runQueue().rows().rowCount(), 1);
    const QueueEntry &row = form->runQueue().rows().entry(0);
    EXPECT_EQ(row.Status, RunStatus::Finished);
    // The row now carries the model that answered and not the one the task names; the tooltip
    // keeps the name of the model that failed.
    EXPECT_EQ(row.Model, QStringLiteral("Local"));
    const QString tip = form.core().rows()
                            .data(form.core().rows().index(0, QueueModel::StatusColumn), Qt::ToolTipRole)
                            .toString();
    // Only the beginning is compared, since the reason for the failure follows the colon.
    EXPECT_TRUE(tip.contains(QStringLiteral("fallback for Down: "))) << tip.toStdString();
    EXPECT_EQ(readFile(m_folder.file(QStringLiteral("out/t.txt"))), "Hello\r\n");
    // A failure that a fallback makes good is not worth a notification. The list is printed on
    // failure to show what was told.
    EXPECT_TRUE(m_notifications.isEmpty()) << m_notifications.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(form->tasks().TaskList().at(0).LastResult, QStringLiteral("Finished"));
    const QList<QJsonObject> lines = records();
    // One record per model asked, in the order of asking: Down with its failure, then Local.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].value(QStringLiteral("model")).toString(), QStringLiteral("Down"));
    EXPECT_EQ(lines[0].value(QStringLiteral("status")).toString(), QStringLiteral("Failed"));
    EXPECT_EQ(lines[1].value(QStringLiteral("model")).toString(), QStringLiteral("Local"));
}

// Checks the three settings both ways, from tasks.json into the widgets and back, with a refused
// save in between.
TEST_F(UnattendedTest, TheTaskEditorKeepsFallbackMissedAndStaleAndRefusesAnUnknownFallback)
{
    TTaskConfig daily = task(QStringLiteral("Daily"), QStringLiteral("Down"));
    daily.Fallback = {QStringLiteral("Local")};
    daily.Missed = QStringLiteral("skip");
    daily.StaleAfter = 3;
    addTask(daily);
    // A second task with default settings, so that changing rows has something to reset in the
    // editor.
    addTask(task(QStringLiteral("Plain"), QStringLiteral("Local")));
    auto form = startStopped();
    QTreeView *list = child<QTreeView>(form, "ListViewS");
    auto *fallback = child<QLineEdit>(form, "EditFallback");
    auto *missed = child<QComboBox>(form, "ComboMissed");
    auto *stale = child<QSpinBox>(form, "SpinStaleAfter");

    // The plain task is shown first and then the one with settings, so each widget has to follow
    // the selected row and cannot just keep one value.
    list->setCurrentIndex(list->model()->index(1, 0));
    EXPECT_EQ(fallback->text(), QString());
    EXPECT_EQ(missed->currentIndex(), 0);
    EXPECT_EQ(stale->value(), 0);
    list->setCurrentIndex(list->model()->index(0, 0));
    EXPECT_EQ(fallback->text(), QStringLiteral("Local"));
    // Entry 1 of the box stands for "skip"; entry 0 is the default, which is stored as an empty
    // text.
    EXPECT_EQ(missed->currentIndex(), 1);
    EXPECT_EQ(stale->value(), 3);

    // One known and one unknown name: a single unknown model is enough to refuse the save, and the
    // warning has to name it.
    fallback->setText(QStringLiteral("Local, Nobody"));
    child<QPushButton>(form, "ButtonSaveTask")->click();
    ASSERT_FALSE(Dialogs::shownDialogs().isEmpty());
    EXPECT_TRUE(Dialogs::shownDialogs().constLast().message.contains(QStringLiteral("Nobody")));

    // Written without a space after the comma this time. Down is also the task's own model, and
    // the list is expected to keep it as typed.
    fallback->setText(QStringLiteral("Local,Down"));
    missed->setCurrentIndex(0);
    stale->setValue(0);
    child<QPushButton>(form, "ButtonSaveTask")->click();
    TaskStore onDisk(dataFile("tasks.json"));
    onDisk.LoadTasks();
    EXPECT_EQ(onDisk.TaskList().at(0).Fallback, (QStringList{QStringLiteral("Local"), QStringLiteral("Down")}));
    EXPECT_EQ(onDisk.TaskList().at(0).Missed, QString());
    EXPECT_EQ(onDisk.TaskList().at(0).StaleAfter, 0);
    // The default is left out of the file altogether, so the key must be gone and not just empty.
    EXPECT_FALSE(readFile(dataFile("tasks.json")).contains("missed"));
}

// Starts with a day's budget that is already spent, lets two due tasks meet it, then removes the
// budget in the same window and runs one of them again.
TEST_F(UnattendedTest, ASpentBudgetSkipsScheduledRunsTellsOnceAndTheStatusBarShowsTodaysCost)
{
    writeSettings("Retries=0\r\nShowErrors=OFF\r\nBudgetPerDay=5\r\n");
    // Another program of the folder spent 5.02 today; yesterday's cost does not count.
    const QDateTime now = QDateTime::currentDateTime();
    // Builds a record as another program would write it. Converting to a fixed offset makes the
    // ISO text end in the offset, such as 10:00:00+02:00; a plain local time would be written
    // without one. The cost is passed as text so that it lands in the JSON exactly as given.
    const auto line = [](const QDateTime &start, const char *cost) {
        return "{\"start\":\"" + start.toOffsetFromUtc(start.offsetFromUtc()).toString(Qt::ISODate).toUtf8() +
               "\",\"origin\":\"cli\",\"task\":null,\"model\":\"Local\",\"status\":\"Finished\",\"elapsedMs\":5,"
               "\"inputTokens\":1,\"outputTokens\":1,\"cost\":" + QByteArray(cost) +
               ",\"output\":null,\"error\":null,\"attempt\":1}\n";
    };
    // Counting yesterday's 40 would make 45.02, so the 5.02 on the panel shows that only today's
    // record is added up.
    testsupport::writeFile(dataFile("runs.jsonl"), line(now.addDays(-1), "40") + line(now, "5.02"));
    addTask(task(QStringLiteral("One"), QStringLiteral("Local")));
    addTask(task(QStringLiteral("Two"), QStringLiteral("Local")));
    auto form = startStopped();
    auto *panel = child<QLabel>(form, "StatusBarCostPanel");
    EXPECT_FALSE(panel->isHidden());
    EXPECT_EQ(panel->text(), QStringLiteral("Today: 5.02 of 5.00"));

    runAll(*form);
    ASSERT_EQ(form->runQueue().rows().rowCount(), 2);
    for (int row = 0; row < 2; ++row) {
        EXPECT_EQ(form->runQueue().rows().entry(row).Status, RunStatus::SkippedBudget);
    }
    EXPECT_TRUE(m_server.requests().empty());
    // Comparing the whole list also checks the count: two skipped rows, but one message.
    EXPECT_EQ(m_notifications, QStringList{QStringLiteral("The daily budget of 5.00 is spent (5.02 so far)")});

    // Settings > Budget...: no budget, no panel, and the runs go out again.
    Dialogs::setNextInput(QStringLiteral("0"));
    // The action asks twice, for the day and then for the month, and takes these answers in that
    // order. Both have to be waiting before it is triggered.
    Dialogs::setNextInput(QStringLiteral("0"));
    child<QAction>(form, "Budget1")->trigger();
    EXPECT_TRUE(settingsText().contains("BudgetPerDay=0\r\n")) << settingsText().constData();
    EXPECT_TRUE(settingsText().contains("BudgetPerMonth=0\r\n")) << settingsText().constData();
    EXPECT_TRUE(panel->isHidden());
    // Makes the first task due again; the second is left alone. Its new row comes after the two
    // skipped ones, hence entry 2 below.
    form->tasks().task(0).LastRun = QStringLiteral("2001-01-01 00:00");
    runAll(*form);
    EXPECT_EQ(form->runQueue().rows().entry(2).Status, RunStatus::Finished);
}

// Where the locale writes a decimal comma, the status bar shows one and Settings > Budget takes one;
// settings.ini keeps a point.
TEST_F(UnattendedTest, ABudgetIsShownAndTakenInTheLocalesDecimalForm)
{
    // Holds the default locale so that the last line can put it back. A failing ASSERT in between
    // would leave the test early and keep the German locale for later tests, so the checks here
    // are all EXPECTs.
    const QLocale previous;
    // Set before the window starts, because the panel is checked right after the start.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    writeSettings("Retries=0\r\nShowErrors=OFF\r\nBudgetPerDay=5\r\n");
    const QDateTime now = QDateTime::currentDateTime();
    testsupport::writeFile(dataFile("runs.jsonl"),
                           "{\"start\":\"" + now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODate).toUtf8() +
                               "\",\"origin\":\"cli\",\"task\":null,\"model\":\"Local\",\"status\":\"Finished\","
                               "\"elapsedMs\":5,\"inputTokens\":1,\"outputTokens\":1,\"cost\":0.02,\"output\":null,"
                               "\"error\":null,\"attempt\":1}\n");
    auto form = startStopped();
    auto *panel = child<QLabel>(form, "StatusBarCostPanel");
    EXPECT_EQ(panel->text(), QStringLiteral("Today: 0,02 of 5,00"));

    Dialogs::setNextInput(QStringLiteral("7,5"));
    // Typed with a point although the locale uses a comma: it must be taken as 100.25 and not as
    // 10025 with a group separator.
    Dialogs::setNextInput(QStringLiteral("100.25"));
    child<QAction>(form, "Budget1")->trigger();
    EXPECT_TRUE(settingsText().contains("BudgetPerDay=7.5\r\n")) << settingsText().constData();
    EXPECT_TRUE(settingsText().contains("BudgetPerMonth=100.25\r\n")) << settingsText().constData();
    // The panel follows the new budget at once, without a tick or a restart.
    EXPECT_EQ(panel->text(), QStringLiteral("Today: 0,02 of 7,50"));
    QLocale::setDefault(previous);
}

// Moves a clock of its own so that hours pass between ticks, and keeps the last run recent so that
// those ticks judge staleness without starting a run.
TEST_F(UnattendedTest, AStaleTaskIsToldOnceAndMarkedInTheTaskListUntilItAnswers)
{
    writeSettings("Retries=0\r\nShowErrors=OFF\r\n");
    QDateTime now = QDateTime::currentDateTime();
    TTaskConfig daily = task(QStringLiteral("Daily"), QStringLiteral("Local"));
    daily.LastRun = FormatLastRun(now.addSecs(-600)); // not due for fifty minutes
    daily.StaleAfter = 2;
    addTask(daily);
    auto form = startStopped();
    // The lambda refers to the local variable, so each later assignment moves the window's clock.
    // The variable is declared before the form and therefore outlives it.
    form->setClock([&now] { return now; });
    QTreeView *list = child<QTreeView>(form, "ListViewS");
    const auto lastResult = [&] { return list->model()->index(0, 4).data().toString(); };

    // Watching starts now: two hours and a half without an answer make it stale, once.
    form->Timer1Timer();
    EXPECT_TRUE(m_notifications.isEmpty());
    // 7200 + 1800 + 60 = 9060 seconds, a minute past the two and a half hours: two intervals of 60
    // minutes and half of another.
    now = now.addSecs(2 * 3600 + 1800 + 60);
    // Moved along with the clock to ten minutes ago; otherwise the task would be due and the tick
    // would start a run.
    form->tasks().task(0).LastRun = FormatLastRun(now.addSecs(-600));
    form->Timer1Timer();
    EXPECT_EQ(m_notifications, QStringList{QStringLiteral("Task \"Daily\" has given no answer for 2 runs")});
    EXPECT_TRUE(lastResult().startsWith(QStringLiteral("Stale: no answer for 2 runs"))) << lastResult().toStdString();
    // Still stale two minutes later and still not due, so a second message would show up here.
    now = now.addSecs(120);
    form->Timer1Timer();
    EXPECT_EQ(m_notifications.size(), 1);

    // A good answer takes the mark away.
    form->tasks().task(0).LastRun = QStringLiteral("2001-01-01 00:00");
    runAll(*form);
    // Brings the clock back from about two and a half hours ahead to a minute after the real time.
    now = QDateTime::currentDateTime().addSecs(60); // the answer is a minute old
    form->Timer1Timer();
    EXPECT_FALSE(lastResult().startsWith(QStringLiteral("Stale"))) << lastResult().toStdString();
    EXPECT_EQ(m_notifications.size(), 1);
}

// The first run goes out without a budget. Then the run records and the settings change on disk
// under the open window, and the next run must already obey them.
TEST_F(UnattendedTest, ABudgetSetByAnotherProgramHoldsTheNextRunBack)
{
    writeSettings("Retries=0\r\nShowErrors=OFF\r\n");
    addTask(task(QStringLiteral("Daily"), QStringLiteral("Local")));
    auto form = startStopped();
    runAll(*form);
    ASSERT_EQ(form->runQueue().rows().entry(0).Status, RunStatus::Finished);

    // serve's settings, or a hand edit: a budget that today's runs have spent already.
    const QDateTime now = QDateTime::currentDateTime();
    // Writes the old content back with one more record, so the window's own record of its first
    // run is kept.
    testsupport::writeFile(dataFile("runs.jsonl"),
                           readFile(dataFile("runs.jsonl")) + "{\"start\":\"" +
                               now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODate).toUtf8() +
                               "\",\"origin\":\"cli\",\"task\":null,\"model\":\"Local\",\"status\":\"Finished\","
                               "\"elapsedMs\":5,\"inputTokens\":1,\"outputTokens\":1,\"cost\":2,\"output\":null,"
                               "\"error\":null,\"attempt\":1}\n");
    // 2.00 spent against 1.50 for the month. The window is not restarted, so the limit has to be
    // taken from the changed file.
    writeSettings("Retries=0\r\nShowErrors=OFF\r\nBudgetPerMonth=1.5\r\n");
    form->tasks().task(0).LastRun = QStringLiteral("2001-01-01 00:00");
    runAll(*form);
    ASSERT_EQ(form->runQueue().rows().rowCount(), 2);
    EXPECT_EQ(form->runQueue().rows().entry(1).Status, RunStatus::SkippedBudget);
    EXPECT_EQ(form->runQueue().rows().entry(1).Reason,
              QStringLiteral("The monthly budget of 1.50 is spent (2.00 so far)"));
    // The one request belongs to the first run; the skipped row sent nothing.
    EXPECT_EQ(m_server.requests().size(), 1u);
}

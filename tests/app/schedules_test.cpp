// Schedules through the real window: appended output files, dated output names, a page watched for
// changes, a task missed while the program was closed, and the task list's columns and editor.
#include "config/modelstore.h"
#include "config/taskstore.h"
#include "queue/queuemodel.h"
#include "queue/runqueue.h"
#include "tests/ai/loopbackserver.h"
#include "tests/app/appfixture.h"
#include "ui/hometab.h"
#include "ui/numberfield.h"
#include "ui/taskrows.h"
#include "ui/taskstab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

namespace {

using testsupport::child;

using testsupport::CannedReply;
using testsupport::cellText;
using testsupport::headerText;
using testsupport::readFile;
using testsupport::waitUntil;

// The raw string leaves \n as a JSON escape, so the answer decodes to two lines. Tests meet them
// again as "# Hello\r\nworld" in a text file and as an h1 heading in an HTML page.
const std::string ScheduleAnswer =
    R"({"output": [{"type": "message", "content": [{"type": "output_text", "text": "# Hello\nworld"}]}],
  "usage": {"input_tokens": 3, "output_tokens": 2, "total_tokens": 5}})";

// Runs schedules on a clock turned by hand. SetUp stores the model and the canned replies, a test
// writes its tasks and opens the window with startStopped, and tickAt then sets m_now and drives
// the queue until it is empty. Results are read back from the queue rows, the task list, the
// output files and runs.jsonl. The window is a local of each test, so it is gone before the server
// and clock members it uses.
class SchedulesTest : public AppFormTest
{
protected:
    void SetUp() override
    {
        AppFormTest::SetUp();
        m_server.reply("/v1/responses", CannedReply{200, ScheduleAnswer});
        m_server.reply("/page", CannedReply{200, "<p>Prices: 10</p>", "text/html"});
        ModelStore store(dataFile("models.json"));
        // The name has to stay the same as the one writeTask puts into every task, since that is
        // how a task finds this model.
        store.AddModel({QStringLiteral("Local"), m_server.url(), QStringLiteral("key"), QStringLiteral("tiny"),
                        QStringLiteral("0.5"), 100, 5, 5});
        store.SaveModels();
    }

    // With Timer1 stopped, a tick happens only when a test calls Timer1Timer, so the number of
    // ticks and their times are exact.
    AppWindow startStopped()
    {
        auto form = start();
        child<QTimer>(form, "Timer1")->stop();
        // The lambda reads m_now at each call, so assigning m_now later moves the window's time
        // without installing a new clock.
        form->setClock([this] { return m_now; });
        return form;
    }

    void writeTask(TTaskConfig task)
    {
        TaskStore tasks(dataFile("tasks.json"));
        // Loading first keeps the tasks of earlier calls: two calls leave two tasks in the file,
        // in call order.
        tasks.LoadTasks();
        task.Model = QStringLiteral("Local");
        tasks.AddTask(task);
        tasks.SaveTasks();
    }

    static TTaskConfig task(const QString &name, const QString &prompt, const QString &output)
    {
        TTaskConfig t;
        t.Name = name;
        t.Prompt = prompt;
        t.Destination = output;
        t.Minutes = 60;
        // A last run decades before the test clock makes the 60-minute task due at the first tick.
        // Ticks at 9:00, 10:00 and 11:00 are then exactly one interval apart, so each finds it due
        // again.
        t.LastRun = QStringLiteral("2001-01-01 00:00");
        return t;
    }

    // One idle tick at the given time, then the runs it queued, one after another.
    void tickAt(TAppForm &form, const QDateTime &now)
    {
        // The time must be set before the tick, because the tick asks the clock which tasks are
        // due.
        m_now = now;
        form.Timer1Timer();
        // Two tasks due together give two rows. Each pass ticks to get the queue moving and then
        // waits until no runner is left, so the loop ends when no row is waiting or working.
        while (hasWaitingOrWorking(form)) {
            form.Timer1Timer();
            // A timeout records a fatal failure and leaves this helper, which also ends the loop;
            // the calling test carries on from its next line.
            ASSERT_TRUE(waitUntil([&] { return form.runner() == nullptr; }, 15000));
        }
    }

    static bool hasWaitingOrWorking(TAppForm &form)
    {
        const QueueModel &rows = form.runQueue().rows();
        for (int i = 0; i < rows.rowCount(); ++i) {
            if (rows.entry(i).Status == RunStatus::Waiting || rows.entry(i).Status == RunStatus::Working) {
                return true;
            }
        }
        return false;
    }

    // Counts the requests to the model's path alone. A fetch of /page reaches the same server and
    // must not be taken for a request to the model.
    int serviceRequests() const
    {
        int count = 0;
        for (const auto &request : m_server.requests()) {
            count += request.path == "/v1/responses" ? 1 : 0;
        }
        return count;
    }

    // Splitting at line feeds gives an empty last element when the file ends in one, so the list
    // can be longer than the number of runs.
    QList<QByteArray> records() const { return readFile(dataFile("runs.jsonl")).split('\n'); }

    // Gives the bare path; callers put '+' (append) or '!' (overwrite) in front of it themselves.
    QString out(const char *name) const { return m_folder.file(QStringLiteral("out/") + QLatin1StringView(name)); }

    testsupport::LoopbackServer m_server;
    QDateTime m_now = QDateTime(QDate(2026, 12, 15), QTime(9, 0));
};

TEST_F(SchedulesTest, AnAppendingTaskRunThreeTimesLeavesOneFileWithThreeSections)
{
    writeTask(task(QStringLiteral("Log"), QStringLiteral("report"), QLatin1Char('+') + out("log.txt")));
    writeTask(task(QStringLiteral("Page"), QStringLiteral("report"), QLatin1Char('+') + out("log.html")));
    auto form = startStopped();
    for (int hour = 9; hour <= 11; ++hour) {
        tickAt(*form, QDateTime(QDate(2026, 12, 15), QTime(hour, 0)));
    }
    const QueueModel &rows = form->runQueue().rows();
    // Two tasks at three hourly ticks make 2 × 3 = 6 rows.
    ASSERT_EQ(rows.rowCount(), 6);
    for (int i = 0; i < rows.rowCount(); ++i) {
        EXPECT_EQ(rows.entry(i).Status, RunStatus::Finished);
    }
    // The row keeps the '+' in front of the path, although the file itself is written without it.
    EXPECT_EQ(rows.entry(0).OutputFile, QLatin1Char('+') + out("log.txt"));
    const QByteArray text = readFile(out("log.txt"));
    // The trailing space matters: a section's heading line also ends in five dashes, but those are
    // followed by a line break, so only the opening dashes match and each section counts once.
    EXPECT_EQ(text.count("----- "), 3);
    // The answer's line feed is written as \r\n, and a blank line closes each section.
    EXPECT_EQ(text.count(" | Log | Local -----\r\n# Hello\r\nworld\r\n\r\n"), 3);
    const QByteArray page = readFile(out("log.html"));
    EXPECT_EQ(page.count("<section>"), 3);
    EXPECT_EQ(page.count("<h1>Hello</h1>"), 3);
    // The closing tags still end the file after three runs, so later sections went inside the page
    // and not after it.
    EXPECT_TRUE(page.endsWith("</body>\r\n</html>\r\n"));
    EXPECT_FALSE(QFile::exists(out("log (2).txt")));
}

TEST_F(SchedulesTest, ADatePlaceholderNamesTodaysFileAndTheRowShowsIt)
{
    auto form = startStopped();
    // Placeholders follow the system date, not the clock given to the window, so the expected name
    // is built from currentDate and not from m_now.
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    child<QPlainTextEdit>(form, "Memo1")->setPlainText(QStringLiteral("Hello on {{weekday}}"));
    child<QLineEdit>(form, "EditDest")->setText(QLatin1Char('!') + out("report-{date}.txt"));
    child<QPushButton>(form, "ButtonAddToQ")->click();
    // The button only adds the row; this tick starts its run.
    form->Timer1Timer();
    ASSERT_TRUE(waitUntil([&] { return form->runner() == nullptr; }, 15000));

    const QString written = out("report-") + today + QStringLiteral(".txt");
    EXPECT_EQ(readFile(written), "# Hello\r\nworld\r\n");
    // The row shows the date already filled in and still carries the '!' prefix.
    EXPECT_EQ(form->runQueue().rows().entry(0).OutputFile, QLatin1Char('!') + written);
    const std::string body = m_server.requests().back().body;
    // The C locale gives the English day name whatever the language of the machine.
    EXPECT_NE(body.find(QLocale::c().toString(QDate::currentDate(), QStringLiteral("dddd")).toStdString()),
              std::string::npos);
    EXPECT_EQ(body.find("{{weekday}}"), std::string::npos);
}

TEST_F(SchedulesTest, AnUnchangedPageSendsOneRequestInThreeRunsAndAChangedOneASecond)
{
    // The prompt is nothing but a reference to the page, so the page's text alone decides whether
    // anything changed.
    TTaskConfig watcher = task(QStringLiteral("Prices"), QStringLiteral("[URL=") + m_server.url() +
                                                              QStringLiteral("/page]"),
                               QLatin1Char('!') + out("prices.txt"));
    watcher.OnlyWhenChanged = true;
    writeTask(watcher);
    auto form = startStopped();
    for (int hour = 9; hour <= 11; ++hour) {
        tickAt(*form, QDateTime(QDate(2026, 12, 15), QTime(hour, 0)));
    }
    // Only the first run reaches the model. The runs at 10:00 and 11:00 find the same page and end
    // as skipped rows.
    EXPECT_EQ(serviceRequests(), 1);
    const QueueModel &rows = form->runQueue().rows();
    ASSERT_EQ(rows.rowCount(), 3);
    EXPECT_EQ(rows.entry(0).Status, RunStatus::Finished);
    EXPECT_EQ(rows.entry(1).Status, RunStatus::Skipped);
    EXPECT_EQ(rows.entry(2).Status, RunStatus::Skipped);
    const QList<QByteArray> lines = records();
    ASSERT_GE(lines.size(), 3);
    // The delimiter x is needed because the text contains )" itself, which would end a plain raw
    // string too early.
    EXPECT_TRUE(lines[1].contains(R"x("status":"Skipped (unchanged)")x")) << lines[1].toStdString();
    // A skipped run records null, not 0 or an empty text. The check also relies on these three
    // fields standing next to each other in this order, with no spaces between them.
    EXPECT_TRUE(lines[1].contains(R"("inputTokens":null,"outputTokens":null,"output":null)")) << lines[1].toStdString();
    // The task's last result says the run was skipped, with the picture of a run that went well.
    const QTreeView *list = child<QTreeView>(form, "ListViewS");
    EXPECT_EQ(cellText(list, 0, TaskRows::LastResultColumn), QStringLiteral("Skipped (unchanged)"));
    EXPECT_FALSE(list->model()->index(0, TaskRows::NameColumn).data(Qt::DecorationRole).value<QIcon>().isNull());

    // The price goes from 10 to 12, so the next run sees a different page and sends the second
    // request.
    m_server.reply("/page", CannedReply{200, "<p>Prices: 12</p>", "text/html"});
    tickAt(*form, QDateTime(QDate(2026, 12, 15), QTime(12, 0)));
    EXPECT_EQ(serviceRequests(), 2);
    // rows is a reference to the live queue, so the new row shows up as entry 3 without fetching
    // the rows again.
    EXPECT_EQ(rows.entry(3).Status, RunStatus::Finished);
}

TEST_F(SchedulesTest, AWeekdayTaskMissedWhileClosedRunsOnceLateAndTheListShowsItsNextRun)
{
    TTaskConfig weekday = task(QStringLiteral("Standup"), QStringLiteral("report"), QLatin1Char('!') + out("s.txt"));
    // Five cron fields: minute 0, hour 9, any day of the month, any month, Monday to Friday.
    weekday.Schedule = QStringLiteral("0 9 * * 1-5");
    weekday.LastRun = QStringLiteral("2026-12-10 09:00"); // Thursday; Friday and Monday were missed
    writeTask(weekday);
    // Set before the window opens, 42 minutes after that day's 09:00 slot.
    m_now = QDateTime(QDate(2026, 12, 14), QTime(9, 42)); // Monday
    auto form = startStopped();
    const QTreeView *list = child<QTreeView>(form, "ListViewS");
    ASSERT_EQ(list->model()->columnCount(), 5);
    EXPECT_EQ(headerText(list, 0), QStringLiteral("Name"));
    EXPECT_EQ(headerText(list, 1), QStringLiteral("Schedule"));
    EXPECT_EQ(headerText(list, 2), QStringLiteral("Next Run"));
    EXPECT_EQ(headerText(list, 3), QStringLiteral("Last Executed"));
    EXPECT_EQ(headerText(list, 4), QStringLiteral("Last result"));
    EXPECT_EQ(cellText(list, 0, 1), QStringLiteral("0 9 * * 1-5"));
    EXPECT_EQ(cellText(list, 0, 2), QStringLiteral("now"));

    tickAt(*form, m_now);
    // A second tick at the same time must add nothing: the row count stays 1, so the missed Friday
    // and Monday slots together cost a single run.
    form->Timer1Timer();
    ASSERT_EQ(form->runQueue().rows().rowCount(), 1);
    // Lateness is measured from the latest missed slot: 09:42 less Monday's 09:00 is 42 minutes,
    // not the days since Friday.
    EXPECT_TRUE(records()[0].contains(R"("note":"late by 42 min")")) << records()[0].toStdString();
    // The next run is counted on from the late one, which gives Tuesday's regular 09:00.
    EXPECT_EQ(cellText(list, 0, 2), QStringLiteral("2026-12-15 09:00"));
    EXPECT_EQ(cellText(list, 0, 3), QStringLiteral("2026-12-14 09:42"));
    // The name column keeps the room the fixed columns leave it.
    EXPECT_GT(list->header()->sectionSize(0), 0);
}

TEST_F(SchedulesTest, TheEditorOffersTheScheduleKindsWithAPreviewAndSavesTheRule)
{
    m_now = QDateTime(QDate(2026, 12, 18), QTime(10, 0)); // Friday
    auto form = startStopped();
    TasksTab *tab = child<TasksTab>(form, "TabSheetTasks");
    child<QPushButton>(tab, "ButtonNewTask")->click();
    child<QLineEdit>(tab, "EditTaskName")->setText(QStringLiteral("Morning"));
    child<QPlainTextEdit>(tab, "Memo2")->setPlainText(QStringLiteral("news of {{date}}"));
    child<QLineEdit>(tab, "EditDest2")->setText(QStringLiteral("+~/news-{date}.txt"));
    EXPECT_FALSE(child<QTimeEdit>(tab, "TimeEditAt")->isVisible() && tab->isVisible());
    // Entry 1 is the kind with a time of day and day buttons, and entry 2 the one with a cron
    // line. A new task starts at entry 0.
    child<QComboBox>(tab, "ComboScheduleKind")->setCurrentIndex(1);
    child<QTimeEdit>(tab, "TimeEditAt")->setTime(QTime(9, 0));
    // Turning off these two is enough to get mon-fri, because the day buttons of a new task start
    // out checked.
    child<QToolButton>(tab, "CheckBoxSat")->setChecked(false);
    child<QToolButton>(tab, "CheckBoxSun")->setChecked(false);
    // It is Friday 10:00, so that day's 09:00 has passed, and with the weekend off the preview
    // starts on Monday the 21st.
    EXPECT_EQ(child<QLabel>(tab, "LabelNextRuns")->text(),
              QStringLiteral("Mon 2026-12-21 09:00, Tue 2026-12-22 09:00, Wed 2026-12-23 09:00"));
    child<QPushButton>(tab, "ButtonSaveTask")->click();

    ASSERT_EQ(form->tasks().TaskList().size(), 1);
    const TTaskConfig saved = form->tasks().TaskList().at(0);
    // The rule is stored in this plain lower-case form, while the list shows the same rule as
    // "09:00 Mon–Fri".
    EXPECT_EQ(saved.Schedule, QStringLiteral("at 09:00 mon-fri"));
    EXPECT_EQ(saved.Enabled, std::optional<bool>(true));
    EXPECT_EQ(cellText(child<QTreeView>(tab, "ListViewS"), 0, 1), QStringLiteral("09:00 Mon–Fri"));
    EXPECT_EQ(cellText(child<QTreeView>(tab, "ListViewS"), 0, 2), QStringLiteral("2026-12-21 09:00"));
    EXPECT_TRUE(readFile(dataFile("tasks.json")).contains("\"schedule\": \"at 09:00 mon-fri\""));

    child<QComboBox>(tab, "ComboScheduleKind")->setCurrentIndex(2);
    // Hours run from 0 to 23, so 25 is refused. The preview label then names the faulty field in
    // place of the dates.
    child<QLineEdit>(tab, "EditCron")->setText(QStringLiteral("0 25 * * *"));
    EXPECT_TRUE(child<QLabel>(tab, "LabelNextRuns")->text().contains(QStringLiteral("hour")));
    child<QPushButton>(tab, "ButtonSaveTask")->click();
    EXPECT_EQ(Dialogs::shownDialogs().constLast().windowCaption, QStringLiteral("Warning"));
    // The refused save leaves the task with the rule it had before.
    EXPECT_EQ(form->tasks().TaskList().at(0).Schedule, QStringLiteral("at 09:00 mon-fri"));

    // Loading the task again shows its rule in the editor.
    child<QPushButton>(tab, "ButtonNewTask")->click();
    // New Task puts the editor back to entry 0, so the values checked after the next selection
    // must come from the loaded task.
    EXPECT_EQ(child<QComboBox>(tab, "ComboScheduleKind")->currentIndex(), 0);
    child<QTreeView>(tab, "ListViewS")->setCurrentIndex(child<QTreeView>(tab, "ListViewS")->model()->index(0, 0));
    EXPECT_EQ(child<QComboBox>(tab, "ComboScheduleKind")->currentIndex(), 1);
    EXPECT_FALSE(child<QToolButton>(tab, "CheckBoxSun")->isChecked());
    EXPECT_TRUE(child<QToolButton>(tab, "CheckBoxMon")->isChecked());
    EXPECT_TRUE(child<QCheckBox>(tab, "CheckBoxEnabled")->isChecked());
}

TEST_F(SchedulesTest, TheHomeTabsAppendChoiceWritesAPlusAndExcludesOverwrite)
{
    auto form = startStopped();
    HomeTab *home = child<HomeTab>(form, "TabSheetHome");
    child<QLineEdit>(home, "EditDest")->setText(out("a.txt"));
    child<QCheckBox>(home, "CheckBoxOverwrite")->click();
    EXPECT_EQ(child<QLineEdit>(home, "EditDest")->text(), QLatin1Char('!') + out("a.txt"));
    // Choosing append while overwrite is on replaces the '!' with '+', so the path never carries
    // both.
    child<QCheckBox>(home, "CheckBoxAppend")->click();
    EXPECT_EQ(child<QLineEdit>(home, "EditDest")->text(), QLatin1Char('+') + out("a.txt"));
    EXPECT_FALSE(child<QCheckBox>(home, "CheckBoxOverwrite")->isChecked());
    // A second click unticks the box and leaves the bare path, without any prefix.
    child<QCheckBox>(home, "CheckBoxAppend")->click();
    EXPECT_EQ(child<QLineEdit>(home, "EditDest")->text(), out("a.txt"));
}

} // namespace

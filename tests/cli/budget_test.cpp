// Budgets through the built program: a spent daily budget keeps run from sending anything (unless told
// to ignore it), and the costs of every program sharing the data folder count, so serve's scheduled
// runs are skipped once other programs have spent it, with one hook call for the day.
#include "config/taskstore.h"
#include "tests/cli/clifixture.h"

using testsupport::CannedReply;
using testsupport::LoopbackServer;
using testsupport::readFile;

namespace {

// One answered run costs 2.20 + 4.00 = 6.20, more than the whole daily budget of 5.00, so a single
// run is enough to spend it. The tests then count requests at the server to prove that a skipped
// run sent nothing.
class BudgetTest : public CliTest
{
protected:
    void SetUp() override
    {
        m_server.reply(CannedReply{200, ResponsesAnswer}); // 11 input and 4 output tokens
        writeModel(QStringLiteral("Priced"), m_server.url());
        ModelStore store(file(QStringLiteral("models.json")));
        store.LoadModels();
        // The fixture's writeModel has no price parameters, so the saved model is loaded again,
        // changed as a copy and put back.
        TModelConfig model = store.ModelList().at(0);
        model.PricePerMillionInput = QStringLiteral("200000"); // 2.20 for the input
        model.PricePerMillionOutput = QStringLiteral("1000000"); // 4.00 for the output
        store.UpdateModel(0, model);
        store.SaveModels();
        // With Retries=0 a run makes one attempt, which keeps the request count equal to the
        // number of runs sent.
        testsupport::writeFile(file(QStringLiteral("settings.ini")), "[Settings]\r\nBudgetPerDay=5\r\nRetries=0\r\n");
    }
    CommandResult run(const QStringList &more = {}) const
    {
        return promptwright(QStringList{QStringLiteral("run"), QStringLiteral("--data"), data(), QStringLiteral("--model"),
                                        QStringLiteral("Priced")} +
                            more + QStringList{QStringLiteral("hello")});
    }

    LoopbackServer m_server;
};

} // namespace

TEST_F(BudgetTest, Run_SpentDailyBudget_SendsNothingAndExits1UnlessIgnored)
{
    ASSERT_EQ(run().exitCode, 0); // 6.20: within the budget when it started
    const CommandResult refused = run();
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.out, QByteArray());
    EXPECT_EQ(refused.err, "promptwright run: The daily budget of 5.00 is spent (6.20 so far)\n");
    // Still the one request of the first run.
    EXPECT_EQ(m_server.requests().size(), 1u);

    const CommandResult ignored = run({QStringLiteral("--ignore-budget")});
    EXPECT_EQ(ignored.exitCode, 0) << ignored.err.toStdString();
    EXPECT_EQ(m_server.requests().size(), 2u);

    // One record per run: the paid one, the skipped one and the one that ignored the budget.
    const QList<QJsonObject> lines = records();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[1].value(QStringLiteral("status")).toString(), QStringLiteral("Skipped (budget)"));
    EXPECT_EQ(lines[1].value(QStringLiteral("error")).toString(),
              QStringLiteral("The daily budget of 5.00 is spent (6.20 so far)"));
    // A skipped run carries no cost, so it adds nothing to the day's sum.
    EXPECT_FALSE(lines[1].contains(QStringLiteral("cost")));
    EXPECT_DOUBLE_EQ(lines[2].value(QStringLiteral("cost")).toDouble(), 6.2);
}

TEST_F(BudgetTest, Serve_OtherProgramsSpentTheBudget_ScheduledRunsAreSkippedAndToldOnce)
{
    ASSERT_EQ(run().exitCode, 0); // another program spends the day's budget
    TaskStore tasks(file(QStringLiteral("tasks.json")));
    // Two tasks are needed to tell one message for the day from one message per task. The start in
    // 2001 makes both due at once.
    for (const char *name : {"One", "Two"}) {
        tasks.AddTask({QString::fromUtf8(name), QStringLiteral("Priced"), QStringLiteral("report"), {},
                       file(QStringLiteral("out.txt")), 60, QStringLiteral("2001-01-01 00:00")});
    }
    tasks.SaveTasks();

    // The hook writes to a relative path, which lands in the data folder because the fixture
    // starts the program there.
    const CommandResult served = promptwright(
        {QStringLiteral("serve"), QStringLiteral("--data"), data(), QStringLiteral("--once"), QStringLiteral("--on-failure"),
         QStringLiteral(R"(printf '%s|%s|%s\n' "$PROMPTWRIGHT_TASK" "$PROMPTWRIGHT_STATUS" "$PROMPTWRIGHT_ERROR" >> hook.txt)")});
    EXPECT_EQ(m_server.requests().size(), 1u) << served.err.toStdString();
    EXPECT_EQ(served.err.count("The daily budget of 5.00 is spent (6.20 so far)"), 1) << served.err.toStdString();
    // Only the first skipped task reaches the hook; Two is skipped without a call.
    EXPECT_EQ(readFile(file(QStringLiteral("hook.txt"))), "One|Budget|The daily budget of 5.00 is spent (6.20 so far)\n");
    const QList<QJsonObject> lines = records();
    ASSERT_EQ(lines.size(), 3);
    // Record 0 is the run started by hand above, so the scheduled ones begin at 1.
    for (int i = 1; i < 3; ++i) {
        EXPECT_EQ(lines[i].value(QStringLiteral("status")).toString(), QStringLiteral("Skipped (budget)"));
        EXPECT_EQ(lines[i].value(QStringLiteral("origin")).toString(), QStringLiteral("task"));
    }
    // The child process changed the file, so the list must be read again.
    tasks.LoadTasks();
    EXPECT_TRUE(tasks.TaskList().at(0).LastResult.startsWith(QStringLiteral("Skipped (budget)")))
        << tasks.TaskList().at(0).LastResult.toStdString();
    // A skip for the budget does not count as a failure of the task.
    EXPECT_EQ(tasks.TaskList().at(0).FailuresInRow, 0);
}

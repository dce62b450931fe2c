// Fallback models through the built program: when a model's service fails, the next model of the list
// runs the same prompt; each model leaves its own record, the answering one says whom it stood in for,
// and the failure hook hears only of a run whose last model failed too. A failure that is not the
// service's (a source that cannot be read, an output that cannot be written) hands nothing on.
#include "config/taskstore.h"
#include "tests/cli/clifixture.h"

#include <QJsonArray>
#include <sys/stat.h>

using testsupport::CannedReply;
using testsupport::LoopbackServer;
using testsupport::readFile;

namespace {

// Each call appends one line of model, status and error split by bars, so the tests count calls by
// counting newlines. That holds while the error text itself stays on one line. The raw string
// leaves the backslash in \n for printf to expand, and >> keeps the lines of earlier calls.
const QString FallbackHook =
    QStringLiteral(R"(printf '%s|%s|%s\n' "$PROMPTWRIGHT_MODEL" "$PROMPTWRIGHT_STATUS" "$PROMPTWRIGHT_ERROR" >> hook.txt)");

// Builds the success body the servers send back, with the text spliced in between two raw strings.
// Nothing is escaped, so a quote or a backslash in the text would make the JSON invalid.
std::string fallbackAnswer(const char *text)
{
    return std::string(R"({"output": [{"type": "message", "content": [{"type": "output_text", "text": ")") + text +
           R"("}]}], "usage": {"input_tokens": 3, "output_tokens": 2}})";
}

// Each model has its own local server, so a server's request list shows whether that model was
// asked. GoogleTest builds a new fixture for each test, so request lists start empty and no canned
// reply carries over.
class FallbackTest : public CliTest
{
protected:
    void SetUp() override
    {
        writeModel(QStringLiteral("A"), m_first.url());
        writeModel(QStringLiteral("B"), m_second.url());
        writeModel(QStringLiteral("C"), m_third.url());
    }
    // Starts from model A with a hook that leaves a trace and no retries, so one failed request is
    // enough to move on to the next model. The caller's options and the prompt come after these.
    // Tests that need a task or another first model call promptwright directly.
    CommandResult run(const QStringList &more) const
    {
        return promptwright(QStringList{QStringLiteral("run"), QStringLiteral("--data"), data(), QStringLiteral("--model"),
                                        QStringLiteral("A"), QStringLiteral("--retries"), QStringLiteral("0"),
                                        QStringLiteral("--on-failure"), FallbackHook} +
                            more);
    }
    QByteArray hook() const { return readFile(file(QStringLiteral("hook.txt"))); }

    LoopbackServer m_first, m_second, m_third;
};

} // namespace

TEST_F(FallbackTest, Run_ServiceRefusesTheFirstModels_TheNextAnswersWithItsNote)
{
    // The two refusals differ in shape as well as in status: here the message sits inside an error
    // object, while the next server sends a plain string.
    m_first.reply(CannedReply{401, R"({"error": {"message": "invalid key"}})"});
    m_second.reply(CannedReply{503, R"({"error": "overloaded"})"}); // retried with its own retries, here none
    m_third.reply(CannedReply{200, fallbackAnswer("from C")});
    const QString output = file(QStringLiteral("answer.txt"));
    // The space after the comma is deliberate: the list must still resolve to B and C, not to a
    // model named " C".
    const CommandResult result = run({QStringLiteral("--fallback"), QStringLiteral("B, C"), QStringLiteral("--output"),
                                      output, QStringLiteral("hello")});

    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    // The canned text has no line end; the file gets a CRLF after it.
    EXPECT_EQ(readFile(output), "from C\r\n");
    EXPECT_TRUE(result.err.contains("A failed: ")) << result.err.toStdString();
    EXPECT_TRUE(result.err.contains("trying C")) << result.err.toStdString();
    // One request each shows that no model was asked twice or skipped, and the body check shows
    // that the prompt reached the later models too.
    for (const LoopbackServer *server : {&m_first, &m_second, &m_third}) {
        EXPECT_EQ(server->requests().size(), 1u);
        EXPECT_NE(server->onlyRequest().body.find("hello"), std::string::npos);
    }
    // The records are expected in the order the models were tried, with the size asserted first
    // because the checks below index into the list.
    const QList<QJsonObject> lines = records();
    ASSERT_EQ(lines.size(), 3);
    const char *models[] = {"A", "B", "C"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(lines[i].value(QStringLiteral("model")).toString(), QString::fromUtf8(models[i]));
        EXPECT_EQ(lines[i].value(QStringLiteral("status")).toString(),
                  i < 2 ? QStringLiteral("Failed") : QStringLiteral("Finished"));
    }
    EXPECT_TRUE(lines[0].value(QStringLiteral("error")).toString().contains(QStringLiteral("invalid key")));
    EXPECT_TRUE(lines[0].value(QStringLiteral("output")).isNull()); // nothing written for a model that failed
    // The note of the model that answered collects the earlier failures in order, joined by
    // semicolons: first A with its error, then B with its own.
    const QString note = lines[2].value(QStringLiteral("note")).toString();
    EXPECT_TRUE(note.startsWith(QStringLiteral("fallback for A: The service answered with an error: "))) << note.toStdString();
    EXPECT_TRUE(note.contains(QStringLiteral("; fallback for B: "))) << note.toStdString();
    EXPECT_FALSE(lines[0].contains(QStringLiteral("note")));
    // Two models failed, but the run as a whole succeeded, so the hook must not have run at all.
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("hook.txt"))));
}

TEST_F(FallbackTest, Run_EveryModelFails_TheHookHearsOnceOfTheLast)
{
    // Errors in the 400 range pass the prompt on just as an overloaded service does, even though
    // repeating the same request would hardly help.
    m_first.reply(CannedReply{404, R"({"error": "no such model"})"});
    m_second.reply(CannedReply{400, R"({"error": "bad request for B"})"});
    const QString output = file(QStringLiteral("answer.txt"));
    const CommandResult result =
        run({QStringLiteral("--fallback"), QStringLiteral("B"), QStringLiteral("--output"), output, QStringLiteral("hi")});

    EXPECT_EQ(result.exitCode, 1) << result.err.toStdString();
    const QList<QJsonObject> lines = records();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].value(QStringLiteral("status")).toString(), QStringLiteral("Failed"));
    EXPECT_EQ(lines[1].value(QStringLiteral("status")).toString(), QStringLiteral("Failed"));
    EXPECT_EQ(lines[1].value(QStringLiteral("model")).toString(), QStringLiteral("B"));
    // The last model's error answer goes where an answer would, as for any failed run.
    EXPECT_EQ(readFile(output), "{\"error\": \"bad request for B\"}\r\n");
    // A's failure was followed by another attempt, so only B's may reach the hook: one line,
    // starting with B and carrying B's error.
    const QByteArray calls = hook();
    EXPECT_EQ(calls.count('\n'), 1) << calls.toStdString();
    EXPECT_TRUE(calls.startsWith("B|Failed|")) << calls.toStdString();
    EXPECT_TRUE(calls.contains("bad request for B")) << calls.toStdString();
}

TEST_F(FallbackTest, Run_FailureThatIsNotTheServices_HandsNothingOn)
{
    // Both services are ready to answer, so a failed run here can only come from the source or the
    // output.
    m_first.reply(CannedReply{200, fallbackAnswer("from A")});
    m_second.reply(CannedReply{200, fallbackAnswer("from B")});
    // A FIFO exists as a path but is not a regular file. Opening one for reading normally blocks
    // until a writer appears, and none does here, so the program has to fail on it rather than
    // wait.
    const QString fifo = file(QStringLiteral("source.fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // A path below a regular file cannot be created, whatever rights the user running the tests
    // has.
    testsupport::writeFile(file(QStringLiteral("blocker")), "a file where a folder should be");
    const struct
    {
        const char *what;
        QString prompt;
        QString output;
    } cases[] = {
        {"a source that cannot be read", QStringLiteral("[FILE=%1]").arg(fifo), file(QStringLiteral("a.txt"))},
        {"an output that cannot be written", QStringLiteral("hi"), file(QStringLiteral("blocker/a.txt"))},
    };
    // Both cases share one data folder, so records and hook lines add up over the loop and are
    // checked after it: two runs, two records, two hook calls.
    for (const auto &c : cases) {
        const CommandResult result = run({QStringLiteral("--fallback"), QStringLiteral("B"), QStringLiteral("--output"),
                                          c.output, c.prompt});
        EXPECT_EQ(result.exitCode, 1) << c.what << ": " << result.err.toStdString();
    }
    // B was listed as the fallback in both runs and could have answered, so an empty request list
    // proves that nothing was handed on.
    EXPECT_TRUE(m_second.requests().empty());
    const QList<QJsonObject> lines = records();
    ASSERT_EQ(lines.size(), 2);
    for (const QJsonObject &line : lines) {
        EXPECT_EQ(line.value(QStringLiteral("model")).toString(), QStringLiteral("A"));
        EXPECT_EQ(line.value(QStringLiteral("status")).toString(), QStringLiteral("Failed"));
    }
    EXPECT_EQ(hook().count('\n'), 2);
}

// The steps build on each other: the task is added, shown, run and then edited, all through the
// same tasks.json.
TEST_F(FallbackTest, Tasks_FallbackIsSavedUsedByRunTaskAndChecked)
{
    m_first.reply(CannedReply{403, R"({"error": "forbidden"})"});
    m_second.reply(CannedReply{200, fallbackAnswer("from B")});
    const QString output = file(QStringLiteral("digest.txt"));
    const CommandResult added =
        promptwright({QStringLiteral("tasks"), QStringLiteral("add"), QStringLiteral("Digest"), QStringLiteral("--data"),
                      data(), QStringLiteral("-m"), QStringLiteral("A"), QStringLiteral("-p"), QStringLiteral("news"),
                      QStringLiteral("-o"), QStringLiteral("!") + output, QStringLiteral("--fallback"),
                      QStringLiteral("B,C")});
    ASSERT_EQ(added.exitCode, 0) << added.err.toStdString();
    // Compares exact bytes, so the indentation and the CRLF line ends of the saved file are part
    // of what is checked.
    EXPECT_TRUE(readFile(file(QStringLiteral("tasks.json"))).contains("\"fallback\": [\r\n      \"B\",\r\n      \"C\"\r\n    ]"))
        << readFile(file(QStringLiteral("tasks.json"))).toStdString();

    const CommandResult shown = promptwright({QStringLiteral("tasks"), QStringLiteral("show"), QStringLiteral("Digest"),
                                              QStringLiteral("--data"), data(), QStringLiteral("--json")});
    EXPECT_EQ(QJsonDocument::fromJson(shown.out).object().value(QStringLiteral("fallback")).toArray(),
              (QJsonArray{QStringLiteral("B"), QStringLiteral("C")}))
        << shown.out.toStdString();
    // The command line names neither a model nor a fallback, so the answer from B can only come
    // from the list saved with the task.
    const CommandResult ran = promptwright({QStringLiteral("run"), QStringLiteral("--data"), data(), QStringLiteral("--task"),
                                            QStringLiteral("Digest"), QStringLiteral("--retries"), QStringLiteral("0")});
    ASSERT_EQ(ran.exitCode, 0) << ran.err.toStdString();
    EXPECT_EQ(readFile(output), "from B\r\n");
    // Loads the file after the program has exited, to see what the run stored. A's refusal must
    // not count against the task: with B's answer the result is Finished and the row of failures
    // stays at 0.
    TaskStore tasks(file(QStringLiteral("tasks.json")));
    tasks.LoadTasks();
    EXPECT_EQ(tasks.TaskList().at(0).LastResult, QStringLiteral("Finished"));
    EXPECT_EQ(tasks.TaskList().at(0).FailuresInRow, 0);

    // Unknown names are refused; an empty list takes the fallback away.
    const CommandResult unknown =
        promptwright({QStringLiteral("tasks"), QStringLiteral("edit"), QStringLiteral("Digest"), QStringLiteral("--data"),
                      data(), QStringLiteral("--fallback"), QStringLiteral("B,Nobody")});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_TRUE(unknown.err.contains("Nobody")) << unknown.err.toStdString();
    // An unknown name gives exit code 2, unlike the 1 of a run that started and failed.
    const CommandResult unknownRun = run({QStringLiteral("--fallback"), QStringLiteral("Nobody"), QStringLiteral("hi")});
    EXPECT_EQ(unknownRun.exitCode, 2);
    EXPECT_TRUE(unknownRun.err.contains("--fallback: unknown model \"Nobody\"")) << unknownRun.err.toStdString();
    const CommandResult cleared =
        promptwright({QStringLiteral("tasks"), QStringLiteral("edit"), QStringLiteral("Digest"), QStringLiteral("--data"),
                      data(), QStringLiteral("--fallback"), QString()});
    ASSERT_EQ(cleared.exitCode, 0) << cleared.err.toStdString();
    // The key has to be gone, not left with an empty array. The search covers the whole file, so
    // the task's other texts must not contain the word.
    EXPECT_FALSE(readFile(file(QStringLiteral("tasks.json"))).contains("fallback"));
}

TEST_F(FallbackTest, Run_KeyThatCannotBeHad_NextModelAnswersWithoutAskingTheFirst)
{
    // The key refers to an environment variable that must stay unset wherever the tests run. The
    // model shares the first server with A, so any request sent without a key would show up there.
    writeModel(QStringLiteral("Keyless"), m_first.url(), QStringLiteral("env:PW_FALLBACK_TEST_UNSET_KEY"));
    m_second.reply(CannedReply{200, fallbackAnswer("from B")});
    const CommandResult result =
        promptwright({QStringLiteral("run"), QStringLiteral("--data"), data(), QStringLiteral("--model"),
                      QStringLiteral("Keyless"), QStringLiteral("--fallback"), QStringLiteral("B"), QStringLiteral("hi")});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    // Without an output file the answer goes to standard output, where it ends in a bare newline
    // instead of the CRLF written to files.
    EXPECT_EQ(result.out, "from B\n");
    EXPECT_TRUE(m_first.requests().empty());
    // The first model leaves a Failed attempt's record even though nothing was sent for it, and
    // its error names the variable so that the user can tell what to set.
    const QList<QJsonObject> lines = records();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].value(QStringLiteral("error")).toString().contains(QStringLiteral("PW_FALLBACK_TEST_UNSET_KEY")));
    EXPECT_TRUE(lines[1].value(QStringLiteral("note")).toString().startsWith(QStringLiteral("fallback for Keyless: ")));
}

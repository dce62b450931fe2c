// Where "promptwright run" leaves an answer when other runs share its output path and data folder:
// each of several runs at once gets a file of its own, a service's error answer may go beside the
// output, an answer cut off before any text is a failure, and a failed write is never a success.
#include "tests/cli/clifixture.h"

#include <QDir>
#include <QFile>
#include <QSet>

using testsupport::CannedReply;
using testsupport::LoopbackServer;

namespace {

// Sends runs at output paths that are contested, taken or impossible to write, and checks that
// exit status, messages, files and the record in runs.jsonl agree. SetUp() and run() supply a
// working model and command; a test then changes the server's reply, the path or the options.
// Records add up within a test, so those that check a status look at the last one. A path refused
// beforehand exits with 2, while a run that fails after its request exits with 1.
class RunOutputTest : public CliTest
{
protected:
    void SetUp() override
    {
        m_server.reply(CannedReply{200, ResponsesAnswer});
        writeModel(QStringLiteral("Local"), m_server.url());
    }

    QStringList run(const QStringList &more) const
    {
        return QStringList{QStringLiteral("run"), QStringLiteral("--data"), data(), QStringLiteral("--model"),
                           QStringLiteral("Local")} +
               more;
    }

    LoopbackServer m_server;
};

TEST_F(RunOutputTest, TenRunsAtOnceToOnePath_LeaveTenFilesEachNamedInItsRecord)
{
    // A small delay lets the answers arrive together, when the names are chosen.
    m_server.reply(CannedReply{200, ResponsesAnswer, "application/json", std::chrono::milliseconds(300)});
    constexpr int runs = 10;
    const QString output = file(QStringLiteral("same.txt"));
    QList<QProcess *> processes;
    for (int i = 0; i < runs; ++i) {
        auto *process = new QProcess;
        // Starts the program and goes on without waiting. A wait inside this loop would run the
        // ten one after another, and no two would compete for the name.
        startProgram(*process, run({QStringLiteral("--output"), output, QStringLiteral("hi")}));
        processes.append(process);
    }
    for (QProcess *process : processes) {
        EXPECT_TRUE(process->waitForFinished(90000));
        EXPECT_EQ(process->exitCode(), 0) << process->readAllStandardError().toStdString();
        delete process;
    }
    // The pattern matches same.txt and numbered names such as same (2).txt. Two runs choosing one
    // name would leave fewer than ten files.
    const QStringList files = QDir(data()).entryList({QStringLiteral("same*.txt")}, QDir::Files);
    EXPECT_EQ(files.size(), runs) << files.join(QLatin1Char(' ')).toStdString();
    for (const QString &name : files) {
        EXPECT_EQ(testsupport::readFile(file(name)), "Hello there\r\n") << name.toStdString();
    }
    // A set drops repeats, so two records naming the same file would bring its size below ten.
    QSet<QString> recorded;
    for (const QJsonObject &record : records()) {
        recorded.insert(record.value(QStringLiteral("output")).toString());
    }
    EXPECT_EQ(recorded.size(), runs);
}

TEST_F(RunOutputTest, ServiceErrorBeside_LeavesTheOutputAloneAndWritesNameErrorTxt)
{
    // The setting and the option are two ways to ask for the same thing, and either is enough by
    // itself. With neither, the error goes to the output path.
    const struct
    {
        const char *name;
        QByteArray settings; // settings.ini lines, or empty for none
        bool flag;           // --errors-beside
        bool beside;
    } cases[] = {
        {"default", {}, false, false},
        {"switch off in settings.ini", "WriteServiceErrors=OFF\r\n", false, true},
        {"--errors-beside", {}, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempFolder outputs;
        const QString output = outputs.file(QStringLiteral("report.txt"));
        testsupport::writeFile(output, "last good answer\r\n");
        // The cases share one data folder. A settings.ini left from the second would let the third
        // pass even if --errors-beside did nothing.
        QFile::remove(file(QStringLiteral("settings.ini")));
        if (!c.settings.isEmpty()) {
            // The file starts with a UTF-8 byte order mark, so the section heading has to be
            // recognised behind it.
            testsupport::writeFile(file(QStringLiteral("settings.ini")), "\xEF\xBB\xBF[Settings]\r\n" + c.settings);
        }
        m_server.reply(CannedReply{500, R"({"error": "overloaded, key sk-secret-key"})"});
        // One attempt: a 500 is tried again by default.
        QStringList arguments =
            run({QStringLiteral("--output"), QLatin1Char('!') + output, QStringLiteral("--retries"), QStringLiteral("0")});
        if (c.flag) {
            arguments.append(QStringLiteral("--errors-beside"));
        }
        arguments.append(QStringLiteral("hi"));
        const CommandResult result = promptwright(arguments);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_TRUE(result.out.isEmpty());
        // The error answer is one line; a second one may say where it went.
        EXPECT_EQ(result.err.count("error status"), 1) << result.err.toStdString();
        EXPECT_FALSE(result.err.contains("sk-secret-key")) << result.err.toStdString();
        const QString errorFile = outputs.file(QStringLiteral("report.error.txt"));
        if (c.beside) {
            // The output was given with !, which permits overwriting, so the old answer survives
            // only because the error took another name.
            EXPECT_EQ(testsupport::readFile(output), "last good answer\r\n");
            EXPECT_TRUE(testsupport::readFile(errorFile).contains("overloaded")) << result.err.toStdString();
            // The record names the file that was written, not the one asked for.
            EXPECT_EQ(records().constLast().value(QStringLiteral("output")).toString(), errorFile);
            EXPECT_TRUE(result.err.contains("report.error.txt")) << result.err.toStdString();
        } else {
            EXPECT_TRUE(testsupport::readFile(output).contains("overloaded"));
            EXPECT_FALSE(QFile::exists(errorFile));
        }
        EXPECT_EQ(records().constLast().value(QStringLiteral("status")).toString(), QStringLiteral("Failed"));
    }
}

TEST_F(RunOutputTest, ServiceErrorWithoutOutput_GoesToStandardErrorMaskedNeverToStandardOutput)
{
    m_server.reply(CannedReply{401, R"({"error": "bad key sk-secret-key"})"});
    const CommandResult result = promptwright(run({QStringLiteral("hi")}));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.out.isEmpty()) << result.out.toStdString();
    EXPECT_TRUE(result.err.startsWith("promptwright run: ")) << result.err.toStdString();
    EXPECT_TRUE(result.err.contains("bad key ***")) << result.err.toStdString();
    EXPECT_EQ(result.err.count('\n'), 1) << result.err.toStdString();
}

TEST_F(RunOutputTest, RedirectWithoutABody_IsAFailedRunThatNamesItsStatusInTheFileAndTheMessage)
{
    // Status 307 with neither body nor content type. With no text from the service to show, the
    // program has to make its own from the status and the Location header.
    CannedReply redirect{307, "", ""};
    redirect.headers = {{"Location", "http://127.0.0.1:9/v1/responses"}};
    m_server.reply(redirect);
    const QString output = file(QStringLiteral("moved.txt"));
    const CommandResult result = promptwright(run({QStringLiteral("--output"), output, QStringLiteral("hi")}));
    EXPECT_EQ(result.exitCode, 1);
    const QByteArray said = "HTTP status 307, a redirect to http://127.0.0.1:9/v1/responses (not followed: the "
                            "request would carry the key there)";
    EXPECT_EQ(result.err, "promptwright run: the service answered with an error status: " + said + "; its answer is in " +
                              output.toUtf8() + "\n");
    EXPECT_EQ(testsupport::readFile(output), said + "\r\n");
    // One request in all: the redirect does not lead to another try at this server.
    EXPECT_EQ(m_server.requests().size(), 1u);
}

TEST_F(RunOutputTest, AnswerCutOffBeforeAnyText_IsAFailedRunWithoutAFile)
{
    // The HTTP status is 200, yet the only output item is reasoning without text. The run has to
    // be judged by the content of the answer, not by the HTTP status.
    m_server.reply(CannedReply{200, R"({"status": "incomplete", "incomplete_details": {"reason": "max_output_tokens"},
        "output": [{"type": "reasoning", "summary": []}], "usage": {"input_tokens": 5, "output_tokens": 100}})"});
    const QString output = file(QStringLiteral("cut.txt"));
    const CommandResult result = promptwright(run({QStringLiteral("--output"), output, QStringLiteral("hi")}));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.err.contains("The service returned no text (incomplete: max_output_tokens)"))
        << result.err.toStdString();
    // Unlike a service error, this leaves no text to keep, so the path stays unused.
    EXPECT_FALSE(QFile::exists(output));
    EXPECT_EQ(records().constLast().value(QStringLiteral("status")).toString(), QStringLiteral("Failed"));
}

TEST_F(RunOutputTest, OutputFaults_ExitWithAMessageAndARecordThatSaysSo)
{
    // The first case needs a folder that exists. The second names one that does not, and only its
    // trailing slash marks it as a folder.
    QDir(data()).mkdir(QStringLiteral("reports"));
    const struct
    {
        const char *name;
        QString output;
        int exitCode;
        const char *message;
    } cases[] = {
        {"an existing folder", file(QStringLiteral("reports")), 2, "names a folder"},
        {"a path ending in a separator", file(QStringLiteral("new/")), 2, "names a folder"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const CommandResult result = promptwright(run({QStringLiteral("--output"), c.output, QStringLiteral("hi")}));
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_TRUE(result.err.contains(c.message)) << result.err.toStdString();
    }
    // No file inside reports, no numbered name next to it and no folder called new.
    // QFile::exists() is true for folders too, so it covers the last.
    EXPECT_TRUE(QDir(file(QStringLiteral("reports"))).isEmpty());
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("reports (2)"))));
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("new"))));
    EXPECT_TRUE(m_server.requests().empty()); // refused before anything was paid for
}

TEST_F(RunOutputTest, StandardOutputThatCannotBeWritten_FailsTheRunAndItsRecord)
{
    QProcess process;
    // A Linux device that refuses each write as if the disk were full.
    process.setStandardOutputFile(QStringLiteral("/dev/full"));
    startProgram(process, run({QStringLiteral("hi")}));
    ASSERT_TRUE(process.waitForFinished(90000));
    // Buffered text may fail only when it is flushed, so the exit status and the record have to be
    // settled after that.
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_TRUE(process.readAllStandardError().contains("standard output"));
    EXPECT_EQ(records().constLast().value(QStringLiteral("status")).toString(), QStringLiteral("Failed"));
}

TEST_F(RunOutputTest, NumberedName_IsReportedOnStandardError)
{
    const QString output = file(QStringLiteral("a.txt"));
    // With a.txt taken and no ! in front, the answer goes to a (2).txt. That still counts as
    // success, so the message is how the user learns the real name.
    testsupport::writeFile(output, "older answer\r\n");
    const CommandResult result = promptwright(run({QStringLiteral("--output"), output, QStringLiteral("hi")}));
    EXPECT_EQ(result.exitCode, 0);
    // Both paths go in through one arg() call, so a percent sign in the first is not taken for a
    // placeholder.
    EXPECT_TRUE(result.err.contains(
        QStringLiteral("Written to %1: %2 exists").arg(file(QStringLiteral("a (2).txt")), output).toUtf8()))
        << result.err.toStdString();
    EXPECT_EQ(testsupport::readFile(output), "older answer\r\n");
}

TEST_F(RunOutputTest, OutputFolderThatCannotBeMade_PutsTheAnswerOnStandardOutput)
{
    // A plain file stands where a folder is needed, so the folders below it cannot be created.
    testsupport::writeFile(file(QStringLiteral("plain-file")), "x");
    const QString output = file(QStringLiteral("plain-file/answers/a.txt"));
    const CommandResult result = promptwright(run({QStringLiteral("--output"), output, QStringLiteral("hi")}));
    EXPECT_EQ(result.exitCode, 1);
    // The answer has already been received, so it is printed rather than lost. The run still
    // counts as failed, because the file asked for was not written.
    EXPECT_EQ(result.out, "Hello there\n");
    EXPECT_EQ(records().constLast().value(QStringLiteral("status")).toString(), QStringLiteral("Failed"));
}

} // namespace

// The whole program on a disk that fills up: started with a small file size limit (RLIMIT_FSIZE, the
// signal it raises ignored, so every write past the limit fails with "File too large" as on a full
// disk). A file the program replaces keeps its old contents, the failure is reported with the system's
// reason, and runs.jsonl never keeps half a line.
#include "tests/cli/clifixture.h"

#include <csignal>
#include <QDir>
#include <QFileInfo>
#include <sys/resource.h>

using testsupport::CannedReply;
using testsupport::LoopbackServer;
using testsupport::readFile;
using testsupport::waitUntil;
using testsupport::writeFile;

namespace {

class FullDiskTest : public CliTest
{
protected:
    void SetUp() override
    {
        m_server.reply(CannedReply{200, ResponsesAnswer});
        writeModel(QStringLiteral("Local"), m_server.url());
    }

    // Every file the program writes may grow to at most `bytes`.
    void limitFileSize(rlim_t bytes)
    {
        m_childSetup = [bytes] {
            ::signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit = {};
            ::getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = bytes;
            ::setrlimit(RLIMIT_FSIZE, &limit);
        };
    }

    CommandResult run(const QStringList &extra)
    {
        return promptwright(QStringList{QStringLiteral("run"), QStringLiteral("--model"), QStringLiteral("Local"),
                                        QStringLiteral("--data"), data()} +
                            extra + QStringList{QStringLiteral("hi")});
    }

    LoopbackServer m_server;
};

TEST_F(FullDiskTest, EveryFileTheProgramReplacesKeepsItsContentsAndTheReasonIsReported)
{
    const QByteArray oldOutput = "the answer of yesterday\r\n"; // 25 bytes
    const QByteArray oldTasks = QByteArray(R"([{"name": "News", "model": "Local", "prompt": "news",
        "inputImageAudio": "", "outputFile": ")") +
                                file(QStringLiteral("news.txt")).toUtf8() +
                                R"(", "minutes": 5, "lastRun": "2020-01-01 00:00"}])";
    const struct
    {
        const char *label;
        QString file;
        QByteArray before;
        rlim_t limit;
        std::function<QByteArray()> act; // what the program reported
    } cases[] = {
        {"an output replaced with \"!\"", file(QStringLiteral("out.txt")), oldOutput, 8,
         [&] {
             const CommandResult result =
                 run({QStringLiteral("--output"), QLatin1Char('!') + file(QStringLiteral("out.txt"))});
             EXPECT_EQ(result.exitCode, 1);
             return result.err;
         }},
        {"tasks.json stamped by serve", file(QStringLiteral("tasks.json")), oldTasks, 64,
         [&] {
             QProcess serve;
             startProgram(serve, {QStringLiteral("serve"), QStringLiteral("--data"), data()});
             QByteArray err;
             EXPECT_TRUE(waitUntil(
                 [&] {
                     err += serve.readAllStandardError();
                     return err.contains("tasks.json");
                 },
                 30000));
             ::kill(pid_t(serve.processId()), SIGTERM);
             EXPECT_TRUE(serve.waitForFinished(30000));
             return err + serve.readAllStandardError();
         }},
    };
    for (const auto &c : cases) {
        writeFile(c.file, c.before);
        limitFileSize(c.limit);
        const QByteArray reported = c.act();
        EXPECT_EQ(readFile(c.file), c.before) << c.label;
        EXPECT_TRUE(reported.contains("File too large")) << c.label << ": " << reported.toStdString();
        // No temporary file is left beside the one kept.
        const QStringList left = QDir(QFileInfo(c.file).path())
                                     .entryList({QFileInfo(c.file).fileName() + QStringLiteral(".*")}, QDir::Files);
        EXPECT_EQ(left, QStringList()) << c.label;
    }
}

// An answer appended with "+" lands whole or not at all: the file keeps its old length, and the
// system's reason is reported, for a text file and a page alike.
TEST_F(FullDiskTest, AnAppendThatDoesNotFitLeavesTheFileAsItWasAndSaysWhy)
{
    const QString text = file(QStringLiteral("log.txt"));
    writeFile(text, "----- an older answer -----\r\nyesterday\r\n\r\n");
    const QByteArray before = readFile(text);
    limitFileSize(rlim_t(before.size() + 20)); // room for part of the heading only
    const CommandResult result = run({QStringLiteral("--output"), QLatin1Char('+') + text});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.err.contains("File too large")) << result.err.toStdString();
    EXPECT_FALSE(result.err.contains("Unknown error")) << result.err.toStdString();
    EXPECT_EQ(readFile(text), before);

    m_childSetup = nullptr;
    ASSERT_EQ(run({QStringLiteral("--output"), QLatin1Char('+') + text}).exitCode, 0);
    EXPECT_TRUE(readFile(text).startsWith(before));
    EXPECT_GT(readFile(text).size(), before.size());
}

TEST_F(FullDiskTest, ARunsLineCutShortIsTakenBackSoTheNextLineStartsWhole)
{
    // The answer goes to standard output; the only file that grows is runs.jsonl.
    ASSERT_EQ(run({}).exitCode, 0);
    const QByteArray before = readFile(file(QStringLiteral("runs.jsonl")));
    ASSERT_TRUE(before.endsWith('\n'));

    limitFileSize(rlim_t(before.size() + 40)); // room for a piece of the next line only
    const CommandResult cut = run({});
    EXPECT_EQ(cut.exitCode, 0);
    EXPECT_EQ(readFile(file(QStringLiteral("runs.jsonl"))), before);

    m_childSetup = nullptr;
    ASSERT_EQ(run({}).exitCode, 0);
    const QList<QByteArray> lines = readFile(file(QStringLiteral("runs.jsonl"))).split('\n');
    ASSERT_EQ(lines.size(), 3); // two lines and the empty text after the last break
    for (const QByteArray &line : lines.first(2)) {
        QJsonParseError error{};
        QJsonDocument::fromJson(line, &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
    }
}

} // namespace

// The whole program against inputs and peers that would hold it up or leak: pipes and devices named as
// inputs, a service that echoes the key, a service that never stops sending, an audio input ffmpeg
// cannot convert, and the scratch copy of the prompt.
#include "platform/schedulerlock.h"
#include "tests/cli/clifixture.h"

#include <csignal>
#include <QElapsedTimer>
#include <QFileInfo>
#include <sys/stat.h>

using testsupport::CannedReply;
using testsupport::LoopbackServer;
using testsupport::readFile;
using testsupport::waitUntil;
using testsupport::writeFile;

namespace {

// The tests give the program awkward files or server replies and then check its exit code,
// standard error, written files and the records in runs.jsonl. SetUp stores the model Local, which
// points at the loopback server and carries this key, and run() starts the program with that model
// and waits for its result. A test therefore sets the server's reply first and runs the program
// after it. The serve test starts its process directly, because it has to send a signal while the
// answer is still arriving.
const QString Key = QStringLiteral("sk-echoed-secret-0123456789");

class HostileInputTest : public CliTest
{
protected:
    void SetUp() override { writeModel(QStringLiteral("Local"), m_server.url(), Key); }

    CommandResult run(const QStringList &extra, const QString &prompt = QStringLiteral("hi"))
    {
        return promptwright(QStringList{QStringLiteral("run"), QStringLiteral("--model"), QStringLiteral("Local"),
                                        QStringLiteral("--data"), data()} +
                            extra + QStringList{prompt});
    }

    LoopbackServer m_server;
};

TEST_F(HostileInputTest, OnlyRegularFilesAreReadAsInputsOrPromptFiles)
{
    m_server.reply(CannedReply{200, ResponsesAnswer});
    const QString fifo = file(QStringLiteral("pipe.txt"));
    // Nothing ever opens this pipe for writing, so a plain blocking open for reading would hang;
    // the program has to look at the file type first.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const struct
    {
        const char *label;
        QStringList extra;
        QString prompt;
        int exitCode; // an --input is checked before the run starts, as a usage error
    } cases[] = {
        {"a named pipe as --input", {QStringLiteral("--input"), fifo}, QStringLiteral("hi"), 2},
        {"a device as --input", {QStringLiteral("--input"), QStringLiteral("/dev/zero")}, QStringLiteral("hi"), 2},
        {"a named pipe as [FILE=", {}, QStringLiteral("[FILE=%1]").arg(fifo), 1},
        {"a device as [FILE=", {}, QStringLiteral("[FILE=/dev/zero]"), 1},
    };
    for (const auto &c : cases) {
        const CommandResult result = run(c.extra, c.prompt);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.label;
        EXPECT_TRUE(result.err.contains("not a regular file")) << c.label << ": " << result.err.toStdString();
    }
    // This covers the cases with exit code 1 as well: a file named in the prompt is refused before
    // a request goes out.
    EXPECT_TRUE(m_server.requests().empty());
}

TEST_F(HostileInputTest, AKeyEchoedByTheServiceIsMaskedWhereverTheAnswerGoes)
{
    // The key is spliced between two raw strings, so it stands in the middle of the message with
    // text on both sides.
    m_server.reply(CannedReply{401, R"({"error": {"message": "Incorrect API key provided: )" + Key.toStdString() +
                                        R"(. You can find your key at https://example.invalid."}})"});
    for (const QString &name : {QStringLiteral("answer.txt"), QStringLiteral("answer.html")}) {
        const CommandResult result = run({QStringLiteral("--output"), file(name)});
        EXPECT_EQ(result.exitCode, 1);
        const QByteArray written = readFile(file(name));
        // An empty file would also be free of the key; finding the text just before it shows that
        // the error message was really written, although the run failed with 1.
        EXPECT_TRUE(written.contains("Incorrect API key provided: ")) << written.toStdString();
        EXPECT_FALSE(written.contains(Key.toUtf8())) << name.toStdString();
        EXPECT_FALSE(result.err.contains(Key.toUtf8()));
    }
    const CommandResult shown = run({});
    // Without --output the error answer is a line on standard error, its key masked.
    EXPECT_TRUE(shown.err.contains("Incorrect API key provided: ")) << shown.err.toStdString();
    EXPECT_TRUE(shown.err.contains("***")) << shown.err.toStdString();
    EXPECT_FALSE(shown.out.contains(Key.toUtf8()));
    EXPECT_FALSE(shown.err.contains(Key.toUtf8()));
    // Read after all three runs, so a key kept in the record of any of them would be found.
    EXPECT_FALSE(readFile(file(QStringLiteral("runs.jsonl"))).contains(Key.toUtf8()));
}

TEST_F(HostileInputTest, AnAudioInputFfmpegCannotConvertIsSentWithoutAndNoted)
{
    m_server.reply(CannedReply{200, ResponsesAnswer});
    const QString audio = file(QStringLiteral("broken.mp3"));
    // 4096 times the letter z is no audio, whatever the file name's ending says.
    writeFile(audio, QByteArray(4096, 'z'));
    const CommandResult result = run({QStringLiteral("--input"), audio});
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_TRUE(result.err.contains("sent without the audio: ")) << result.err.toStdString();
    const QList<QJsonObject> lines = records();
    ASSERT_EQ(lines.size(), 1);
    // The comparison ends at the word ffmpeg, so the reason after it may vary from one system to
    // another.
    EXPECT_TRUE(
        lines[0][QStringLiteral("note")].toString().startsWith(QStringLiteral("sent without the audio: ffmpeg")))
        << lines[0][QStringLiteral("note")].toString().toStdString();
    EXPECT_EQ(lines[0][QStringLiteral("status")].toString(), QStringLiteral("Finished"));
    const testsupport::RecordedRequest request = m_server.onlyRequest();
    // The request still goes out, but without any base64 data, so the unconverted file was not
    // attached in that form either.
    EXPECT_EQ(request.body.find("base64"), std::string::npos);
}

TEST_F(HostileInputTest, TheScratchCopyOfThePromptIsReadableByItsOwnerOnly)
{
    m_server.reply(CannedReply{200, ResponsesAnswer});
    ASSERT_EQ(run({}).exitCode, 0);
    // The mask keeps the owner, group and other bits and drops Qt's separate user bits (0x0700),
    // which repeat the rights of the current user. A file with mode 0600 reads as 0x6600 and
    // leaves 0x6000, which is ReadOwner with WriteOwner.
    EXPECT_EQ(QFileInfo(file(QStringLiteral("temp.txt"))).permissions() & QFileDevice::Permissions(0x7077),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

TEST_F(HostileInputTest, ServeStopsOnSigtermWithinTheOverallLimitOfAnAnswerThatNeverFallsSilent)
{
    // A byte every 200 ms for 40 seconds: the model's 10-second silence limit never fires.
    m_server.reply(CannedReply{200, std::string(200, ' '), "application/json", std::chrono::milliseconds(0),
                               std::chrono::milliseconds(200)});
    // This is the limit that has to end the answer; its 3 seconds come back in the error text
    // checked below.
    writeFile(file(QStringLiteral("settings.ini")), "[Settings]\r\nAnswerTimeLimit=3\r\n");
    // A last run in 2020 with an interval of 5 minutes makes the task due as soon as serve starts.
    writeFile(file(QStringLiteral("tasks.json")),
              QStringLiteral(R"([{"name": "Slow", "model": "Local", "prompt": "p", "inputImageAudio": "",
                  "outputFile": "%1", "minutes": 5, "lastRun": "2020-01-01 00:00"}])")
                  .arg(file(QStringLiteral("slow.txt")))
                  .toUtf8());
    QProcess serve;
    startProgram(serve, {QStringLiteral("serve"), QStringLiteral("--data"), data()});
    // The signal must arrive while the answer is under way; sent earlier, it could stop serve
    // before the task had begun.
    ASSERT_TRUE(waitUntil([&] { return !m_server.requests().empty(); }, 30000));
    QElapsedTimer timer;
    timer.start();
    ::kill(pid_t(serve.processId()), SIGTERM);
    ASSERT_TRUE(serve.waitForFinished(30000));
    // The full answer would take 40 seconds, so ending in under 20 shows that serve did not wait
    // for all of it.
    EXPECT_LT(timer.elapsed(), 20000);
    // The failed task does not change the exit code of serve; it shows only in the record read
    // next.
    EXPECT_EQ(serve.exitCode(), 0);
    const QList<QJsonObject> lines = records();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0][QStringLiteral("status")].toString(), QStringLiteral("Failed"));
    EXPECT_TRUE(lines[0][QStringLiteral("error")].toString().contains(QStringLiteral("longer than 3 seconds")))
        << lines[0][QStringLiteral("error")].toString().toStdString();
}

} // namespace

// Runs whose prompt names its source, and audio inputs converted on the way: the real file, the real
// download, the real browser engine and the real ffmpeg, with a loopback service receiving the result.
#include "config/modelstore.h"
#include "config/taskstore.h"
#include "queue/runqueue.h"
#include "tests/ai/loopbackserver.h"
#include "tests/app/appfixture.h"
#include "ui/browsertab.h"
#include "ui/hometab.h"
#include "ui/queuetab.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

namespace {

using testsupport::child;

using testsupport::CannedReply;
using testsupport::readFile;
using testsupport::waitUntil;

// The smallest reply these tests need: a run takes "ok" out of it, and the output file then holds
// "ok" and a CRLF.
const std::string SourcesAnswer =
    R"({"output": [{"type": "message", "content": [{"type": "output_text", "text": "ok"}]}]})";

// Each test prepares its replies and files, opens the window, queues work and then looks at the
// requests the server kept. Web pages and the AI service share that one server, so requests have
// to be told apart by path or content.
class RunSourcesTest : public AppFormTest
{
protected:
    void SetUp() override
    {
        AppFormTest::SetUp();
        m_server.reply("/v1/responses", CannedReply{200, SourcesAnswer});
        ModelStore store(dataFile("models.json"));
        // Saved before a test opens its window, so that the window finds "Local" among its models.
        store.AddModel({QStringLiteral("Local"), m_server.url(), QStringLiteral("key"), QStringLiteral("tiny"),
                        QStringLiteral("0.5"), 100, 5, 30});
        store.SaveModels();
    }

    AppWindow startStopped()
    {
        auto form = start();
        // With the timer stopped, a row starts only when a test calls Timer1Timer(), and no tick
        // of the window's own falls between two checks.
        child<QTimer>(form, "Timer1")->stop();
        return form;
    }

    // Runs one prompt from the Home tab and answers the body the service received.
    std::string runPrompt(TAppForm &form, const QString &prompt, const QString &input = {})
    {
        child<QPlainTextEdit>(&form, "Memo1")->setPlainText(prompt);
        child<QLineEdit>(&form, "EditVision")->setText(input);
        child<QLineEdit>(&form, "EditDest")->setText(m_folder.file(QStringLiteral("out/r.txt")));
        child<QPushButton>(&form, "ButtonAddToQ")->click();
        form.Timer1Timer();
        // The wait is long because it also covers the browser engine or ffmpeg working before the
        // request. The check below reads row 0, so call this once per window.
        EXPECT_TRUE(waitUntil([&] { return form.runner() == nullptr; }, 60000));
        EXPECT_EQ(form.runQueue().rows().entry(0).Status, RunStatus::Finished);
        // A marker's page is fetched from the same server, so its request may come before the one
        // for the service; the path picks the right one.
        for (const auto &request : m_server.requests()) {
            if (request.path == "/v1/responses" || request.path == "/v1/chat/completions") {
                return request.body;
            }
        }
        // With no such request the body is empty, every search in it fails, and so does the
        // calling test.
        return {};
    }

    testsupport::LoopbackServer m_server;
};

TEST_F(RunSourcesTest, FileMarkerSendsTheFilesLinesAndTheLengthOfThem)
{
    testsupport::writeFile(m_folder.file(QStringLiteral("prompt.txt")), "first\nsecond");
    auto form = startStopped();
    const std::string body =
        runPrompt(*form, QStringLiteral("[FILE=%1]").arg(m_folder.file(QStringLiteral("prompt.txt"))));
    // The body is JSON, so each line break appears as the four characters \r\n. The lone LF became
    // CRLF and the last line gained a break as well.
    EXPECT_NE(body.find(R"(first\r\nsecond\r\n)"), std::string::npos) << body;
    // The file's text counts, not the marker's: "first" 5 + 2, "second" 6 + 2, together 15.
    EXPECT_EQ(form->runQueue().rows().entry(0).Length, QStringLiteral("15"));
}

TEST_F(RunSourcesTest, BrowserMarkerSendsThePageMarkupAndHeadsTheHistory)
{
    m_server.reply("/page", CannedReply{200, "<html><body><p>1+1=2</p></body></html>", "text/html"});
    auto form = startStopped();
    const QString address = m_server.url() + QStringLiteral("/page");
    const std::string body = runPrompt(*form, QStringLiteral("[BROWSER=%1]").arg(address));
    // The served page has no head element. Finding an empty one here shows that the text is the
    // engine's own markup of the loaded page and not the bytes of the reply.
    EXPECT_NE(body.find("<html><head></head><body><p>1+1=2</p></body></html>"), std::string::npos) << body;
    EXPECT_EQ(child<QComboBox>(form, "ComboBoxBrowser")->itemText(0), address);
    EXPECT_EQ(child<QComboBox>(form, "ComboBoxBrowser")->currentText(), address);
}

TEST_F(RunSourcesTest, Mp3InputReachesTheServiceAsSixteenKilohertzMonoWav)
{
    // The extension is in capitals on purpose: the conversion must start whatever the case.
    const QString mp3 = m_folder.file(QStringLiteral("talk.MP3"));
    QProcess ffmpeg;
    // The tone is made with two channels, so the mono check further down can pass only if the
    // conversion mixed them.
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                  QStringLiteral("-i"), QStringLiteral("sine=frequency=440:duration=1"), QStringLiteral("-ac"),
                  QStringLiteral("2"), QStringLiteral("-f"), QStringLiteral("mp3"), mp3});
    ASSERT_TRUE(ffmpeg.waitForFinished(60000));
    ASSERT_EQ(ffmpeg.exitCode(), 0);
    // Audio goes to a protocol that takes it: the chat form, as an "input_audio" part.
    m_server.reply("/v1/chat/completions", CannedReply{200, R"({"choices": [{"message": {"content": "ok"}}]})"});
    {
        // Switches the model that SetUp() stored to the chat protocol. It has to be saved before
        // the window opens.
        ModelStore store(dataFile("models.json"));
        store.LoadModels();
        TModelConfig model = store.ModelList().at(0);
        model.Api = ApiChoice::OpenAIChatCompletions;
        store.UpdateModel(0, model);
        store.SaveModels();
    }

    auto form = startStopped();
    const std::string body = runPrompt(*form, QStringLiteral("Transcribe."), mp3);
    EXPECT_NE(body.find(R"("type":"input_audio")"), std::string::npos);
    EXPECT_NE(body.find(R"("format":"wav")"), std::string::npos);

    const QByteArray wav = readFile(dataFile("temp.wav"));
    // 44 bytes is the size of a minimal WAV header, so a longer file has data beyond it and the
    // offsets below exist.
    ASSERT_GT(wav.size(), 44);
    // WAV numbers are little-endian: 0x3E80 is 16000 and is stored as 80 3E 00 00. The explicit
    // lengths are needed because the constants contain zero bytes, where a plain C string would
    // end.
    EXPECT_EQ(wav.mid(22, 2), QByteArray("\x01\x00", 2));         // one channel
    EXPECT_EQ(wav.mid(24, 4), QByteArray("\x80\x3e\x00\x00", 4)); // 16000 Hz
    // Base64 turns 3 bytes into 4 characters, so 36 characters stand for the first 27 bytes of the
    // file. That is enough to tie the body to this header without comparing the whole recording.
    EXPECT_NE(body.find(wav.left(30).toBase64().left(36).toStdString()), std::string::npos);
    EXPECT_TRUE(child<QPlainTextEdit>(form, "MemoCMD")
                    ->toPlainText()
                    .contains(QStringLiteral("Processing completed successfully.")));
}

TEST_F(RunSourcesTest, DueTaskWithAnUrlMarkerRunsByItselfWithThePage)
{
    m_server.reply("/news", CannedReply{200, "today's news", "text/plain"});
    {
        // Last run in 2020 with an interval of 5, so the task is long due when the window opens.
        TaskStore tasks(dataFile("tasks.json"));
        tasks.AddTask({QStringLiteral("News"),
                       QStringLiteral("Local"),
                       QStringLiteral("[URL=%1/news]").arg(m_server.url()),
                       {},
                       m_folder.file(QStringLiteral("out/news.txt")),
                       5,
                       QStringLiteral("2020-01-01 00:00")});
        tasks.SaveTasks();
    }
    auto form = startStopped();
    // The first tick finds the queue idle and queues the due task; the second starts its run.
    form->Timer1Timer();
    form->Timer1Timer();
    ASSERT_TRUE(waitUntil([&] { return form->runner() == nullptr; }, 30000));

    EXPECT_EQ(readFile(m_folder.file(QStringLiteral("out/news.txt"))), "ok\r\n");
    bool sent = false;
    // The page fetch and the service call are both in this list, and the page text may be in only
    // one of them, so every body is searched.
    for (const auto &request : m_server.requests()) {
        sent = sent || request.body.find(R"(today's news\r\n)") != std::string::npos;
    }
    EXPECT_TRUE(sent);
}

} // namespace

// A streamed answer through the whole window: the Queue row counts the characters as they arrive,
// the output file appears once, whole, at the end, and a stream cut off midway fails the row with
// its text kept beside the output.
#include "config/modelstore.h"
#include "queue/queuemodel.h"
#include "queue/runqueue.h"
#include "tests/ai/streamserver.h"
#include "tests/app/appfixture.h"
#include "ui/hometab.h"

#include <QPlainTextEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

using testsupport::readFile;
using testsupport::StreamScript;
using testsupport::StreamServer;
using testsupport::waitUntil;
using namespace std::chrono_literals;

namespace {

using testsupport::child;

// The blank line ends the event. The text is "first " with its trailing space, 6 characters, and
// the null finish_reason says that more is to come.
const std::string FirstDelta =
    "data: {\"choices\":[{\"index\":0,\"delta\":{\"content\":\"first \"},\"finish_reason\":null}]}\n\n";
const std::string LastDelta =
    "data: {\"choices\":[{\"index\":0,\"delta\":{\"content\":\"second\"},\"finish_reason\":\"stop\"}]}\n\n"
    "data: [DONE]\n\n";

// Streams an answer into a single queue row. Each test scripts the server, opens the window on a
// streaming model and calls run, which fills in the Home tab, queues the row and ticks once to
// start it. The tests then watch entry 0 while the stream is under way and the files once the
// runner is gone.
class StreamRunTest : public AppFormTest
{
protected:
    AppWindow startWithStreamedModel(const QString &url)
    {
        ModelStore store(dataFile("models.json"));
        TModelConfig model{QStringLiteral("Streamed"), url, QStringLiteral("key"), QStringLiteral("tiny"),
                           QStringLiteral("0.5"), 100, 5, 5};
        // The scripted events have the choices/delta form of Chat Completions, so the API is set
        // outright.
        model.Api = ApiChoice::OpenAIChatCompletions;
        model.Stream = true;
        store.AddModel(model);
        store.SaveModels();
        auto form = start();
        child<QTimer>(form, "Timer1")->stop();
        return form;
    }

    void run(TAppForm &form, const QString &output)
    {
        child<QPlainTextEdit>(&form, "Memo1")->setPlainText(QStringLiteral("Say hello"));
        child<QLineEdit>(&form, "EditDest")->setText(output);
        child<QPushButton>(&form, "ButtonAddToQ")->click();
        form.Timer1Timer();
    }

    static QString lengthColumn(TAppForm &form)
    {
        return QueueModel::field(form.runQueue().rows().entry(0), QueueModel::LengthColumn);
    }
    static QString status(TAppForm &form) { return runStatusWord(form.runQueue().rows().entry(0).Status); }
};

TEST_F(StreamRunTest, QueueRowCountsTheCharactersAsTheyArriveAndTheFileIsWrittenOnceAtTheEnd)
{
    StreamScript script;
    // The two-second gap before the last piece gives the test time to see the row half done.
    script.pieces = {{FirstDelta, 0ms}, {LastDelta, 2000ms}};
    StreamServer server(script);
    auto form = startWithStreamedModel(server.url());
    const QString output = m_folder.file(QStringLiteral("answer.txt"));

    run(*form, output);
    // Prompt and answer lengths: "Say hello" has 9 characters and "first " has 6. When "second"
    // arrives the answer grows to 6 + 6 = 12.
    ASSERT_TRUE(waitUntil([&] { return lengthColumn(*form) == QStringLiteral("9 \u2192 6"); }, 15000))
        << lengthColumn(*form).toStdString();
    EXPECT_EQ(status(*form), QStringLiteral("Working"));
    // Nothing appears under the final name while the row is working, so nobody can pick up half an
    // answer there.
    EXPECT_FALSE(QFile::exists(output));

    ASSERT_TRUE(waitUntil([&] { return form->runner() == nullptr; }, 15000));
    EXPECT_EQ(status(*form), QStringLiteral("Finished"));
    EXPECT_EQ(lengthColumn(*form), QStringLiteral("9 \u2192 12"));
    // The line break at the end is added in the file and is not part of the 12 characters counted.
    EXPECT_EQ(readFile(output), "first second\r\n");
}

TEST_F(StreamRunTest, StreamCutMidwayFailsTheRowAndKeepsItsTextBesideTheOutput)
{
    StreamScript script;
    script.pieces = {{FirstDelta, 0ms}};
    // The connection ends after one piece, with neither a "stop" reason nor [DONE], which is how a
    // broken stream differs from a short answer.
    script.cutOff = true;
    StreamServer server(script);
    auto form = startWithStreamedModel(server.url());
    const QString output = m_folder.file(QStringLiteral("answer.txt"));

    run(*form, output);
    ASSERT_TRUE(waitUntil([&] { return form->runner() == nullptr; }, 15000));
    EXPECT_EQ(status(*form), QStringLiteral("Failed"));
    EXPECT_FALSE(QFile::exists(output));
    // ".partial" goes before the extension, so answer.txt gives answer.partial.txt. The text
    // received is kept with its trailing space, and a line break is added.
    EXPECT_EQ(readFile(m_folder.file(QStringLiteral("answer.partial.txt"))), "first \r\n");
}

} // namespace

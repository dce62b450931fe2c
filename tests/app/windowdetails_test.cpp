// Details of the window a new user trips over: an env:NAME key shown as written, the temperature's note
// for a protocol that sends none, the task editor's preview for a switched-off task and an empty cron
// box, and a run waiting for its next attempt counted down in the status bar without widening the
// queue's Status column.
#include "config/modelstore.h"
#include "queue/queuemodel.h"
#include "queue/runqueue.h"
#include "tests/ai/loopbackserver.h"
#include "tests/app/appfixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

namespace {

using testsupport::CannedReply;
using testsupport::child;
using testsupport::waitUntil;

// Drives the real window through its widgets' object names and reads the results back from labels,
// echo modes and model data. The tests share one start-up helper that saves a model, opens the
// window and stops its timer, so only direct calls to Timer1Timer tick the queue.
class WindowDetailsTest : public AppFormTest
{
protected:
    AppWindow startWithModel(const QString &url)
    {
        // The model file is saved before start(), so the window finds the model when it opens.
        ModelStore store(dataFile("models.json"));
        store.AddModel(TModelConfig{QStringLiteral("Local"), url, QStringLiteral("key"), QStringLiteral("tiny"),
                                    QStringLiteral("0.5"), 100, 5, 5});
        store.SaveModels();
        auto form = start();
        child<QTimer>(form, "Timer1")->stop();
        return form;
    }
};

TEST_F(WindowDetailsTest, ModelEditor_ShowsAnEnvironmentReferenceAndSaysWhenNoTemperatureIsSent)
{
    auto form = startWithModel(QStringLiteral("http://127.0.0.1:9"));
    auto *key = child<QLineEdit>(form, "edtAPIKey");
    // The echo mode must follow each change of the text, with no save between. The second key
    // proves that the field goes back to hiding what it holds.
    key->setText(QStringLiteral("env:OPENAI_API_KEY"));
    EXPECT_EQ(key->echoMode(), QLineEdit::Normal);
    key->setText(QStringLiteral("sk-secret"));
    EXPECT_EQ(key->echoMode(), QLineEdit::Password);

    auto *note = child<QLabel>(form, "LabelTemperatureNote");
    auto *api = child<QComboBox>(form, "cmbAPI");
    auto *address = child<QLineEdit>(form, "edtAPIURL");
    const struct
    {
        const char *address;
        // Matched by the visible text through findText; a text the box lacks gives -1, which
        // leaves no item chosen.
        const char *api; // the box's item, by its data's position among the choices
        bool noted;
    } cases[] = {
        {"http://127.0.0.1:9", "Automatic", true}, // Automatic: OpenAI Responses for any other server
        {"https://api.anthropic.com", "Automatic", false},
        {"http://127.0.0.1:9", "OpenAI Chat Completions", false},
        {"http://127.0.0.1:9", "OpenAI Responses", true},
    };
    for (const auto &c : cases) {
        address->setText(QString::fromUtf8(c.address));
        api->setCurrentIndex(api->findText(QString::fromUtf8(c.api)));
        // isHidden() reports the label's own flag, so the result doesn't depend on whether its tab
        // is in front.
        EXPECT_EQ(!note->isHidden(), c.noted) << c.address << " " << c.api;
    }
}

TEST_F(WindowDetailsTest, TaskEditor_PreviewsNothingForASwitchedOffTaskOrAnEmptyCronBox)
{
    auto form = startWithModel(QStringLiteral("http://127.0.0.1:9"));
    auto *preview = child<QLabel>(form, "LabelNextRuns");
    child<QCheckBox>(form, "CheckBoxEnabled")->setChecked(false);
    EXPECT_EQ(preview->text(), QStringLiteral("None: the task is switched off and runs only by Run Task"));
    child<QCheckBox>(form, "CheckBoxEnabled")->setChecked(true);
    child<QComboBox>(form, "ComboScheduleKind")->setCurrentIndex(2); // cron
    EXPECT_EQ(preview->text(), QStringLiteral("None until five cron fields are entered"));
    // Minutes end at 59, so 61 is no valid cron field. Only a message starting with a capital is
    // required, not its wording; the ASSERT before it keeps at(0) off an empty string.
    child<QLineEdit>(form, "EditCron")->setText(QStringLiteral("61 * * * *"));
    ASSERT_FALSE(preview->text().isEmpty());
    EXPECT_TRUE(preview->text().at(0).isUpper()) << preview->text().toStdString();
    child<QLineEdit>(form, "EditCron")->setText(QStringLiteral("0 9 * * *"));
    EXPECT_TRUE(preview->text().contains(QStringLiteral("09:00"))) << preview->text().toStdString();
}

TEST_F(WindowDetailsTest, ARowWaitingForItsNextAttempt_IsCountedDownAndLeavesTheStatusColumnAlone)
{
    testsupport::LoopbackServer server;
    server.reply(CannedReply{503, R"({"error": "loading model"})"});
    // Allows one retry, so the 503 reply leaves the row waiting instead of failed. It is written
    // before the window starts.
    writeSettings("Retries=1\r\n");
    auto form = startWithModel(server.url());
    form->setRetryBackoff([](int) { return qint64(20000); });
    // The lambda holds this variable by reference, so adding to it moves the queue's time without
    // any real waiting.
    qint64 clock = 1'000'000;
    form->runQueue().steadyMs = [&clock] { return clock; };
    auto *rows = child<QTableView>(form, "ListViewQ");
    // Taken before any row exists, to compare with the width once the countdown is running.
    const int statusWidth = rows->columnWidth(QueueModel::StatusColumn);

    child<QPlainTextEdit>(form, "Memo1")->setPlainText(QStringLiteral("hi"));
    child<QLineEdit>(form, "EditDest")->setText(m_folder.file(QStringLiteral("r.txt")));
    child<QPushButton>(form, "ButtonAddToQ")->click();
    form->Timer1Timer();
    // The first attempt is over when runner() is null again. The 15000 ms are real time; the
    // queue's own clock stands still meanwhile, which keeps the countdown at the full 20 s.
    ASSERT_TRUE(waitUntil([&] { return form->runner() == nullptr; }, 15000));
    ASSERT_EQ(form->runQueue().rows().entry(0).Status, RunStatus::Retrying);
    auto *status = child<QLabel>(form, "StatusBar1Panel");
    EXPECT_EQ(status->text(), QStringLiteral("Retrying in 20 s"));

    // 20,000 ms of backoff less 7,000 leaves 13,000, hence 13 s. The wait isn't over, so this tick
    // only refreshes the texts.
    clock += 7'000;
    form->Timer1Timer();
    EXPECT_EQ(status->text(), QStringLiteral("Retrying in 13 s"));
    // Lets pending layout work run first, since a late resize would otherwise escape the width
    // check.
    QCoreApplication::processEvents();
    EXPECT_EQ(rows->columnWidth(QueueModel::StatusColumn), statusWidth);
    EXPECT_TRUE(rows->model()->index(0, QueueModel::StatusColumn).data(Qt::ToolTipRole).toString().startsWith(
        QStringLiteral("Retrying in 13 s")));
}

} // namespace

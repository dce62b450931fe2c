// What the window keeps across a restart, through the real window: the system instructions of the Home
// tab and of a task (sent with their runs, kept in tasks.json), the draft, the window's size and the
// chosen tab, and the rows still waiting in the queue when it closed.
#include "config/modelstore.h"
#include "config/taskstore.h"
#include "queue/queuemodel.h"
#include "queue/runqueue.h"
#include "tests/ai/loopbackserver.h"
#include "tests/app/appfixture.h"
#include "ui/inputlist.h"
#include "ui/taskstab.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeView>

namespace {

using testsupport::CannedReply;
using testsupport::child;
using testsupport::readFile;
using testsupport::waitUntil;

// Each test starts the window at least once on the same data folder; what one window leaves there
// is what the next one finds.
class SessionTest : public AppFormTest
{
protected:
    void SetUp() override
    {
        AppFormTest::SetUp();
        m_server.reply(CannedReply{
            200, R"({"output": [{"type": "message", "content": [{"type": "output_text", "text": "Bonjour"}]}]})"});
        ModelStore store(dataFile("models.json"));
        store.AddModel(TModelConfig{QStringLiteral("Local"), m_server.url(), QStringLiteral("key"),
                                    QStringLiteral("tiny"), QStringLiteral("0.5"), 100, 5, 5});
        store.SaveModels();
    }

    // Stops the timer, so that queued rows stay waiting until tickAndFinish is called.
    AppWindow startQuiet()
    {
        auto form = start();
        child<QTimer>(form, "Timer1")->stop();
        return form;
    }

    QString lastInstructions() const
    {
        const std::vector<testsupport::RecordedRequest> sent = m_server.requests();
        if (sent.empty()) {
            // A text of its own, so a failed comparison tells "no request at all" apart from a
            // request without instructions, which gives an empty string.
            return QStringLiteral("(nothing sent)");
        }
        return QJsonDocument::fromJson(QByteArray::fromStdString(sent.back().body))
            .object()
            .value(QStringLiteral("instructions"))
            .toString();
    }

    // One tick starts one row, and the wait ends when no run is active. It does not say whether
    // the run succeeded, and other rows stay in the queue.
    static void tickAndFinish(TAppForm &form)
    {
        form.Timer1Timer();
        ASSERT_TRUE(waitUntil([&] { return form.runner() == nullptr; }, 15000));
    }

    QString out(const char *name) const { return m_folder.file(QLatin1StringView(name)); }

    // Records each request body, which is how the tests see the instructions that were really
    // sent.
    testsupport::LoopbackServer m_server;
};

TEST_F(SessionTest, SystemInstructions_GoWithTheHomeTabsRunAndWithATasksRunAndStayInTasksJson)
{
    auto form = startQuiet();
    // Must be filled in before the click on ButtonAddToQ, because the row takes its instructions
    // from the box when it is queued.
    child<QPlainTextEdit>(form, "MemoSystem")->setPlainText(QStringLiteral("Answer in French."));
    child<QPlainTextEdit>(form, "Memo1")->setPlainText(QStringLiteral("Say hello"));
    child<QLineEdit>(form, "EditDest")->setText(out("home.txt"));
    child<QPushButton>(form, "ButtonAddToQ")->click();
    tickAndFinish(*form);
    EXPECT_EQ(lastInstructions(), QStringLiteral("Answer in French."));

    // "Schedule" takes the instructions into the new task; the editor shows and saves them.
    child<QPushButton>(form, "ButtonSchedule")->click();
    ASSERT_EQ(form->tasks().TaskList().size(), 1);
    EXPECT_EQ(form->tasks().TaskList().at(0).System, QStringLiteral("Answer in French."));
    auto *system = child<QPlainTextEdit>(form, "MemoSystem2");
    system->setPlainText(QStringLiteral("Answer in German."));
    child<QPushButton>(form, "ButtonSaveTask")->click();
    // Read from the file as text, so the check also depends on the space after the colon in the
    // indented JSON.
    EXPECT_TRUE(readFile(dataFile("tasks.json")).contains("\"system\": \"Answer in German.\""));

    // Another task without instructions loads empty, and the first loads its own back.
    child<QPushButton>(form, "ButtonNewTask")->click();
    // A new task must not inherit what the editor showed for the one before.
    EXPECT_TRUE(system->toPlainText().isEmpty());
    // Choosing the first row loads that task into the editor again, so the text can only come from
    // the saved task.
    child<QTreeView>(form, "ListViewS")->setCurrentIndex(child<QTreeView>(form, "ListViewS")->model()->index(0, 0));
    EXPECT_EQ(system->toPlainText(), QStringLiteral("Answer in German."));

    child<QPushButton>(form, "ButtonRunTask")->click();
    tickAndFinish(*form);
    EXPECT_EQ(lastInstructions(), QStringLiteral("Answer in German."));
}

TEST_F(SessionTest, DraftSizeAndTab_AreKeptAcrossARestart)
{
    // Lives outside the block because the window is destroyed at its end, and the size is needed
    // for the comparison afterwards.
    QSize size;
    {
        auto form = startQuiet();
        form->show();
        // The text box turns "\r\n" into a single line break, so the restored text is expected
        // with "\n" and without an empty line in between.
        child<QPlainTextEdit>(form, "Memo1")->setPlainText(QStringLiteral("line one\r\nline two"));
        child<QPlainTextEdit>(form, "MemoSystem")->setPlainText(QStringLiteral("Be brief."));
        child<QLineEdit>(form, "EditVision")->setText(QStringLiteral("/tmp/picture.png"));
        child<QLineEdit>(form, "EditSchema")->setText(QStringLiteral("@/tmp/answer.schema.json"));
        child<InputList>(form, "ListMoreInputs")->setInputs({QStringLiteral("/tmp/second.pdf")});
        form->resize(700, 520);
        // Reads back the size the window really took, which may differ from the 700 by 520 asked
        // for.
        size = form->size();
        child<QTabWidget>(form, "PageControl1")->setCurrentWidget(child<TasksTab>(form, "TabSheetTasks"));
    }
    // The tab is stored by its object name, not by its position, and is written by the time the
    // first window is gone.
    EXPECT_TRUE(settingsText().contains("ActiveTab=TabSheetTasks"));

    auto again = startQuiet();
    EXPECT_EQ(child<QPlainTextEdit>(again, "Memo1")->toPlainText(), QStringLiteral("line one\nline two"));
    EXPECT_EQ(child<QPlainTextEdit>(again, "MemoSystem")->toPlainText(), QStringLiteral("Be brief."));
    EXPECT_EQ(child<QLineEdit>(again, "EditVision")->text(), QStringLiteral("/tmp/picture.png"));
    EXPECT_EQ(child<QLineEdit>(again, "EditSchema")->text(), QStringLiteral("@/tmp/answer.schema.json"));
    EXPECT_EQ(child<InputList>(again, "ListMoreInputs")->inputs(), QStringList{QStringLiteral("/tmp/second.pdf")});
    EXPECT_EQ(child<QTabWidget>(again, "PageControl1")->currentWidget()->objectName(), QStringLiteral("TabSheetTasks"));
    EXPECT_EQ(again->size(), size);
    EXPECT_TRUE(Dialogs::shownDialogs().isEmpty()); // nothing was waiting
}

TEST_F(SessionTest, WaitingRows_AreOfferedAgainAtTheNextStart)
{
    // The order of the cases matters: both use the same data folder, and the log of runs grows
    // from one to the next.
    const struct
    {
        const char *name;
        int answer;
        int rowsAfter;
    } cases[] = {{"Yes", Dialogs::mrYes, 3}, {"No", Dialogs::mrNo, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The inner block closes the window with three rows still waiting, which is the state
            // the next start must pick up.
            auto form = startQuiet();
            child<QPlainTextEdit>(form, "MemoSystem")->setPlainText(QStringLiteral("Be brief."));
            child<QLineEdit>(form, "EditDest")->setText(out("w.txt"));
            // The output file and the instructions are set once and hold for all three rows; only
            // the prompt changes.
            for (const char *prompt : {"one", "two", "three"}) {
                child<QPlainTextEdit>(form, "Memo1")->setPlainText(QString::fromLatin1(prompt));
                child<QPushButton>(form, "ButtonAddToQ")->click();
            }
            ASSERT_EQ(form->runQueue().rows().rowCount(), 3);
        }
        // Closing still records them as not run.
        EXPECT_EQ(readFile(dataFile("runs.jsonl")).count("Not run"), 3 * (c.answer == Dialogs::mrYes ? 1 : 2));

        // Leaves the list empty, so that the first dialog found below is the question of the new
        // window.
        Dialogs::clearShownDialogs();
        // Set before the start, since the question comes up without any further action by the
        // test.
        Dialogs::setNextAnswer(c.answer);
        auto again = startQuiet();
        // The question may come only after start() has returned, so the test waits for it.
        ASSERT_TRUE(waitUntil([] { return !Dialogs::shownDialogs().isEmpty(); }));
        EXPECT_EQ(Dialogs::shownDialogs().constFirst().message,
                  QStringLiteral("3 prompts were waiting when Promptwright closed: queue them again?"));
        const QueueModel &rows = again->runQueue().rows();
        ASSERT_EQ(rows.rowCount(), c.rowsAfter);
        for (int row = 0; row < c.rowsAfter; ++row) {
            EXPECT_EQ(rows.entry(row).Status, RunStatus::Waiting);
            EXPECT_EQ(rows.entry(row).Model, QStringLiteral("Local"));
            EXPECT_EQ(rows.entry(row).OutputFile, out("w.txt"));
            EXPECT_EQ(rows.entry(row).System, QStringLiteral("Be brief."));
        }
        if (c.rowsAfter > 0) {
            // The third row still holds the third prompt: the order in the queue survives the
            // restart.
            EXPECT_EQ(rows.entry(2).Prompt, QStringLiteral("three"));
            tickAndFinish(*again);
            EXPECT_EQ(lastInstructions(), QStringLiteral("Be brief."));
            // Rows left here would be recorded as not run when this window closes, and would upset
            // the count of 6 and the "3 prompts" of the next case.
            while (again->runQueue().rows().rowCount() > 0) {
                again->runQueue().rows().removeEntry(0); // nothing left for the next case
            }
        }
        // Checked with the window still open: once the question is answered, with Yes or No, the
        // file is gone and the same rows cannot be offered twice.
        EXPECT_FALSE(QFile::exists(dataFile("waiting.json")));
    }
}

} // namespace

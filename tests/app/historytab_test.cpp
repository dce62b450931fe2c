// The History tab through the real window: runs of the window and of other processes come in, the
// answer shows rendered, search as you type, Compare with Previous, Copy, Run Again; a Queue row whose
// output file is gone and a task's "Show History" lead to it; a history that cannot be used never
// stops a run.
#include "config/historystore.h"
#include "config/modelstore.h"
#include "config/taskstore.h"
#include "queue/queuemodel.h"
#include "queue/runqueue.h"
#include "tests/ai/loopbackserver.h"
#include "tests/app/appfixture.h"
#include "ui/historytab.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <sqlite3.h>

namespace {

using testsupport::CannedReply;
using testsupport::child;
using testsupport::waitUntil;

// Builds a model reply around any text. QJsonDocument takes an array or an object but no bare
// string, so the text is wrapped in an array and the two brackets are cut off again: a line break
// in the text comes out as \n inside the quotes. The token counts 3 and 2 reappear as "3 / 2" in
// the list.
std::string historyAnswerOf(const char *text)
{
    return std::string(R"({"output": [{"type": "message", "content": [{"type": "output_text", "text": )") +
           QJsonDocument(QJsonArray{QString::fromUtf8(text)}).toJson(QJsonDocument::Compact).mid(1).chopped(1).toStdString() +
           R"(}]}], "usage": {"input_tokens": 3, "output_tokens": 2}})";
}

class HistoryTabTest : public AppFormTest
{
protected:
    // Starts the window with a model that answers from m_server. The timer is stopped so that runs
    // go only when a test ticks, and the form is shown because isVisible() is false for a child of
    // a hidden window.
    AppWindow startWithModel()
    {
        ModelStore store(dataFile("models.json"));
        store.AddModel(TModelConfig{QStringLiteral("Local"), m_server.url(), QStringLiteral("key"), QStringLiteral("tiny"),
                                    QStringLiteral("0.5"), 100, 5, 5});
        store.SaveModels();
        auto form = start();
        child<QTimer>(form, "Timer1")->stop();
        form->show();
        return form;
    }

    // Queues one prompt from the Home page and returns when the run is over, which is when
    // runner() is null again. The single tick starts the run, so the timer must be stopped first.
    // It returns void because ASSERT_TRUE can only be used in such a function.
    void runFromHome(TAppForm &form, const QString &prompt, const QString &output)
    {
        child<QPlainTextEdit>(&form, "Memo1")->setPlainText(prompt);
        child<QLineEdit>(&form, "EditDest")->setText(output);
        child<QPushButton>(&form, "ButtonAddToQ")->click();
        form.Timer1Timer();
        ASSERT_TRUE(waitUntil([&] { return form.runner() == nullptr; }, 15000));
    }

    // Making the tab current also makes its labels count as visible, so tests that check
    // isVisible() on them call this first.
    static HistoryTab *showHistory(TAppForm &form)
    {
        auto *tab = child<HistoryTab>(&form, "TabSheetHistory");
        child<QTabWidget>(&form, "PageControl1")->setCurrentWidget(tab);
        return tab;
    }

    static QTreeWidget *list(TAppForm &form) { return child<QTreeWidget>(&form, "ListViewH"); }

    QString out(const char *name) const { return m_folder.file(QStringLiteral("out/") + QLatin1StringView(name)); }

    testsupport::LoopbackServer m_server;
};

TEST_F(HistoryTabTest, WindowRuns_ShowRenderedSearchedComparedAndCopied)
{
    // The two answers differ in a single word and are handed out in this order, red for the first
    // run and blue for the second. The comparison below therefore has just one word to mark.
    m_server.replyFirst({CannedReply{200, historyAnswerOf("# Report\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\nThe red fox")},
                         CannedReply{200, historyAnswerOf("# Report\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\nThe blue fox")}});
    auto form = startWithModel();
    runFromHome(*form, QStringLiteral("Write the report"), out("r.txt"));
    runFromHome(*form, QStringLiteral("Write the report"), out("r.txt"));
    HistoryTab *tab = showHistory(*form);
    ASSERT_TRUE(waitUntil([&] { return list(*form)->topLevelItemCount() == 2; }));
    // The newest run stands on top, so item 0 is the one that answered "blue fox". Columns 2 to 4
    // hold the model, the status and the tokens in and out.
    EXPECT_EQ(list(*form)->topLevelItem(0)->text(2), QStringLiteral("Local"));
    EXPECT_EQ(list(*form)->topLevelItem(0)->text(3), QStringLiteral("Finished"));
    EXPECT_EQ(list(*form)->topLevelItem(0)->text(4), QStringLiteral("3 / 2"));

    list(*form)->setCurrentItem(list(*form)->topLevelItem(0));
    auto *answer = child<QTextBrowser>(tab, "BrowserHistoryAnswer");
    // Plain text would give heading level 0; level 1 shows that the "#" was read as Markdown.
    EXPECT_EQ(answer->document()->firstBlock().blockFormat().headingLevel(), 1) << "Markdown rendered";
    EXPECT_TRUE(answer->toHtml().contains(QStringLiteral("<table"))) << "tables too";
    EXPECT_EQ(child<QPlainTextEdit>(tab, "MemoHistoryPrompt")->toPlainText(), QStringLiteral("Write the report"));
    // Only the path up to "r" is compared, so the check holds whatever follows in the name of the
    // file that was written.
    EXPECT_TRUE(child<QTextBrowser>(tab, "BrowserHistoryFacts")->toPlainText().contains(out("r")));

    child<QPushButton>(tab, "ButtonCopyAnswer")->click();
    EXPECT_TRUE(QApplication::clipboard()->text().endsWith(QStringLiteral("The blue fox")));

    child<QPushButton>(tab, "ButtonComparePrevious")->click();
    const QString compared = child<QTextBrowser>(tab, "BrowserHistoryCompare")->toHtml();
    // Closing the span right after the word means that the comparison marks single words, not
    // whole lines. The older "red" and the newer "blue" must each have a span of their own, with a
    // strike-through somewhere for what was removed.
    EXPECT_TRUE(compared.contains(QStringLiteral(">red</span>"))) << qPrintable(compared);
    EXPECT_TRUE(compared.contains(QStringLiteral(">blue</span>"))) << qPrintable(compared);
    EXPECT_TRUE(compared.contains(QStringLiteral("line-through")));

    // As the user types, the list narrows to the runs whose answer or prompt holds the words.
    QTest::keyClicks(child<QLineEdit>(tab, "EditHistorySearch"), QStringLiteral("blu"));
    // "blu" is only the beginning of "blue", so a part of a word is enough to find the second run.
    ASSERT_TRUE(waitUntil([&] { return list(*form)->topLevelItemCount() == 1; }));
    // The keys are added to what the field already holds, making it "blux green", which neither
    // run contains.
    QTest::keyClicks(child<QLineEdit>(tab, "EditHistorySearch"), QStringLiteral("x green"));
    ASSERT_TRUE(waitUntil([&] { return list(*form)->topLevelItemCount() == 0; }));

    // Run Again queues the prompt once more with the model.
    child<QLineEdit>(tab, "EditHistorySearch")->clear();
    // The list is still empty from the last search, and topLevelItem(0) would be null. reload()
    // fills it at once instead of waiting for the tab to follow the cleared field.
    tab->reload();
    list(*form)->setCurrentItem(list(*form)->topLevelItem(0));
    child<QPushButton>(tab, "ButtonRunAgain")->click();
    // Rows 0 and 1 are the two runs from the Home page, so the repeated one is row 2.
    ASSERT_EQ(form->runQueue().rows().rowCount(), 3);
    EXPECT_EQ(form->runQueue().rows().entry(2).Prompt, QStringLiteral("Write the report"));
    EXPECT_EQ(form->runQueue().rows().entry(2).Model, QStringLiteral("Local"));
}

TEST_F(HistoryTabTest, RunsOfOtherProcesses_AppearWithinAMoment)
{
    auto form = startWithModel();
    showHistory(*form);
    ASSERT_TRUE(waitUntil([&] { return list(*form)->topLevelItemCount() == 0; }));
    // A second store on the same data folder plays the other process. The window is told nothing,
    // so the tab has to notice the new row by itself.
    HistoryStore other(m_folder.dataFolder());
    HistoryEntry entry;
    entry.start = QDateTime::currentDateTime();
    entry.origin = QStringLiteral("task");
    entry.task = QStringLiteral("Served");
    entry.model = QStringLiteral("Local");
    entry.status = QStringLiteral("Finished");
    entry.answer = QStringLiteral("from serve");
    other.record(entry, {});
    ASSERT_TRUE(waitUntil([&] { return list(*form)->topLevelItemCount() == 1; }, 5000));
    EXPECT_EQ(list(*form)->topLevelItem(0)->text(1), QStringLiteral("Served"));
}

TEST_F(HistoryTabTest, QueueRowWhoseFileIsGoneAndTaskShowHistory_LeadToTheHistory)
{
    m_server.reply(CannedReply{200, historyAnswerOf("kept here")});
    auto form = startWithModel();
    // With the "!" in front, the answer is written to exactly this path, which the removal below
    // depends on. That removal is asserted, so it also proves that the run did write its file.
    runFromHome(*form, QStringLiteral("hello"), QStringLiteral("!") + out("gone.txt"));
    ASSERT_TRUE(QFile::remove(out("gone.txt")));
    auto *queue = child<QTableView>(form, "ListViewQ");
    child<QTabWidget>(form, "PageControl1")->setCurrentWidget(child<QWidget>(form, "TabSheetQueue"));
    queue->selectRow(0);
    // The signal is emitted directly, which spares the test from aiming a mouse at the row.
    emit queue->doubleClicked(queue->model()->index(0, 0));
    EXPECT_EQ(child<QTabWidget>(form, "PageControl1")->currentWidget()->objectName(), QStringLiteral("TabSheetHistory"));
    auto *tab = child<HistoryTab>(form, "TabSheetHistory");
    ASSERT_GT(tab->selectedId(), 0);
    EXPECT_EQ(child<QTextBrowser>(tab, "BrowserHistoryAnswer")->toPlainText().trimmed(), QStringLiteral("kept here"));
    EXPECT_TRUE(m_shell.isEmpty()) << "no program is asked to open a file that is not there";

    // A task's context menu: the History tab with that task's runs only.
    HistoryStore other(m_folder.dataFolder());
    // Two of the three runs belong to "Daily". With the Home page run the history holds four, so a
    // count of two below shows that both "Other" and the run without a task are filtered out.
    for (const char *task : {"Daily", "Other", "Daily"}) {
        HistoryEntry entry;
        entry.start = QDateTime::currentDateTime();
        entry.origin = QStringLiteral("task");
        entry.task = QString::fromUtf8(task);
        entry.model = QStringLiteral("Local");
        entry.status = QStringLiteral("Finished");
        other.record(entry, {});
    }
    TaskStore tasks(dataFile("tasks.json"));
    tasks.AddTask({QStringLiteral("Daily"), QStringLiteral("Local"), QStringLiteral("report"), {}, out("d.txt"), 60, {}});
    tasks.SaveTasks();
    form->RefreshTaskList();
    // The task was added to the file by a separate store, so the window's own store must read the
    // file again before the list can show it.
    form->tasks().LoadTasks();
    form->RefreshTaskList();
    child<QTabWidget>(form, "PageControl1")->setCurrentWidget(child<QWidget>(form, "TabSheetTasks"));
    auto *taskList = child<QTreeView>(form, "ListViewS");
    taskList->setCurrentIndex(taskList->model()->index(0, 0));
    child<QAction>(taskList, "ShowHistory1")->trigger();
    EXPECT_EQ(child<QTabWidget>(form, "PageControl1")->currentWidget(), tab);
    // No wait here: the filtered rows must be in place by the time trigger() returns.
    ASSERT_EQ(list(*form)->topLevelItemCount(), 2);
    EXPECT_EQ(list(*form)->topLevelItem(1)->text(1), QStringLiteral("Daily"));
    EXPECT_EQ(child<QComboBox>(tab, "ComboBoxHistoryTask")->currentText(), QStringLiteral("Daily"));
}

TEST_F(HistoryTabTest, UnusableHistory_NeverStopsAWindowRun)
{
    m_server.reply(CannedReply{200, historyAnswerOf("answered")});
    testsupport::writeFile(dataFile("elsewhere"), "not mine to touch");
    // Creates history.db as a link that points to a foreign file. It must exist before the window
    // starts, and the content of that file is compared at the end to show that nothing was written
    // through the link.
    ASSERT_TRUE(QFile::link(dataFile("elsewhere"), dataFile("history.db")));
    auto form = startWithModel();
    // Said once, in the status bar, as the window opens.
    ASSERT_TRUE(waitUntil([&] {
        return child<QLabel>(form, "StatusBar1Panel")->text().contains(QStringLiteral("answer history"));
    })) << qPrintable(child<QLabel>(form, "StatusBar1Panel")->text());
    runFromHome(*form, QStringLiteral("hello"), QStringLiteral("!") + out("a.txt"));
    EXPECT_EQ(form->runQueue().rows().entry(0).Status, RunStatus::Finished);
    EXPECT_EQ(testsupport::readFile(out("a.txt")).trimmed(), "answered");
    EXPECT_EQ(testsupport::readFile(dataFile("elsewhere")), "not mine to touch");
    showHistory(*form);
    EXPECT_TRUE(waitUntil([&] { return child<QLabel>(form, "LabelHistoryProblem")->isVisible(); }));
}

TEST_F(HistoryTabTest, StoreHeldByAnotherProgram_IsSaidWithoutHoldingTheWindow)
{
    {
        // Creates the database with its tables, so that the INSERT below finds "runs". The block
        // ends the store's life before the other connection takes its lock.
        HistoryStore made(m_folder.dataFolder());
        ASSERT_TRUE(made.open());
    }
    // Held in exclusive locking mode (a backup tool, a sqlite3 shell): not even read while it lasts.
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(dataFile("history.db")).constData(), &db), SQLITE_OK);
    // In a WAL database, BEGIN EXCLUSIVE alone would still let readers in; the exclusive locking
    // mode shuts them out as well. The inserted row is never committed.
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; "
                               "INSERT INTO runs(start, startUtc) VALUES ('x', 0);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    auto form = startWithModel();
    // The tab reads on the window's thread and looks again every second: each look gives up soon.
    QElapsedTimer showing;
    showing.start();
    showHistory(*form);
    // The first look happens while the tab is being shown, so its whole waiting time falls within
    // this measure, and the label can be checked right afterwards.
    EXPECT_LT(showing.elapsed(), 1500);
    EXPECT_TRUE(child<QLabel>(form, "LabelHistoryProblem")->isVisible());
    EXPECT_TRUE(child<QLabel>(form, "LabelHistoryProblem")->text().contains(QStringLiteral("locked")))
        << qPrintable(child<QLabel>(form, "LabelHistoryProblem")->text());
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    // In exclusive locking mode the end of a transaction does not free the file. Closing the
    // connection does, so the rollback alone would not be enough.
    sqlite3_close(db);
    // Usable again: the next look shows its rows.
    EXPECT_TRUE(waitUntil([&] { return !child<QLabel>(form, "LabelHistoryProblem")->isVisible(); }, 5000));
}

TEST_F(HistoryTabTest, Tab_NeedsNoMoreRoomThanTheOtherTabs)
{
    // The window's smallest size is its largest tab's: the History tab never raises it.
    auto form = startWithModel();
    auto *tabs = child<QTabWidget>(form, "PageControl1");
    QSize others;
    for (int i = 0; i < tabs->count(); ++i) {
        if (tabs->widget(i)->objectName() != QLatin1StringView("TabSheetHistory")) {
            // Width and height are collected separately and may come from different tabs: hints of
            // 400 x 300 and 350 x 420 give 400 x 420. A new QSize is -1 x -1, so the first hint
            // simply replaces it. The History tab is left out, or it would be compared with
            // itself.
            others = others.expandedTo(tabs->widget(i)->minimumSizeHint());
        }
    }
    const QSize history = child<HistoryTab>(form, "TabSheetHistory")->minimumSizeHint();
    EXPECT_LE(history.width(), others.width());
    EXPECT_LE(history.height(), others.height());
}

} // namespace

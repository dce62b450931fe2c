// The "Queue" tab: the list's columns, removing and opening rows through its popup menu, and the
// processor meter's arithmetic.
#include "platform/shell.h"
#include "queue/queuemodel.h"
#include "tests/support/testsupport.h"
#include "ui/queuetab.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTest>

namespace {

using testsupport::child;

// Runs the queue list and its meters without a real queue run. Entries from row() are appended
// through tab.model(), select() marks rows in the view, a menu action or a key then acts on them,
// and ids() or the hook's list shows the result. The hook in Shell is shared by the process, so it
// is set before files are opened and removed before its list goes away. Key presses follow once
// the tab is shown and active. The meter part is fed fixed samples, each measured against the one
// before.
QueueEntry row(RunStatus status, const QString &id, const QString &output = {})
{
    QueueEntry entry;
    entry.Status = status;
    entry.ImageName = QueueImage::Hourglass;
    entry.ID = id;
    entry.Model = QStringLiteral("Model A");
    entry.Prompt = QStringLiteral("Hello");
    entry.OutputFile = output;
    return entry;
}

void select(QueueTab &tab, const QList<int> &rows)
{
    // The Select flag only adds to a selection, so rows marked by an earlier call must be cleared
    // first. The Rows flag widens each cell in column 0 to its whole row.
    child<QTableView>(&tab, "ListViewQ")->clearSelection();
    for (const int r : rows) {
        child<QTableView>(&tab, "ListViewQ")
            ->selectionModel()
            ->select(child<QTableView>(&tab, "ListViewQ")->model()->index(r, 0),
                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

QStringList ids(const QueueTab &tab)
{
    QStringList result;
    // Follows the model's order, so comparisons also show that the remaining rows kept their
    // places.
    for (const QueueEntry &entry : tab.model()->entries()) {
        result.append(entry.ID);
    }
    return result;
}

TEST(QueueTab, List_HasTheEightColumnsWithTheirWidthsAndAHiddenLog)
{
    // Declared before the tab that is built on it, and therefore destroyed after it.
    QueueModel rows;
    QueueTab tab(rows);
    const QStringList captions{QStringLiteral("Status"),
                               QStringLiteral("ID"),
                               QStringLiteral("Elapsed"),
                               QStringLiteral("Model"),
                               QStringLiteral("Prompt"),
                               QStringLiteral("Length"),
                               QStringLiteral("Input Image/Audio"),
                               QStringLiteral("Output File")};
    // Seven widths for eight columns: the last column stretches with the window, so it has no
    // fixed width, and the loop must not index this array at 7.
    const int widths[] = {75, 75, 75, 75, 120, 75, 120};
    QAbstractItemModel *model = child<QTableView>(&tab, "ListViewQ")->model();
    ASSERT_EQ(model->columnCount(), 8);
    for (int column = 0; column < 8; ++column) {
        EXPECT_EQ(model->headerData(column, Qt::Horizontal).toString(), captions[column]);
        if (column == 0) {
            // Status: at least its width, and wide enough for its longest word beside the picture.
            EXPECT_GE(child<QTableView>(&tab, "ListViewQ")->columnWidth(column), widths[column]);
            EXPECT_GE(
                child<QTableView>(&tab, "ListViewQ")->columnWidth(column),
                child<QTableView>(&tab, "ListViewQ")->fontMetrics().horizontalAdvance(QStringLiteral("Finished")) + 16);
        } else if (column < 7) {
            EXPECT_EQ(child<QTableView>(&tab, "ListViewQ")->columnWidth(column), widths[column]) << column;
        }
    }
    EXPECT_TRUE(child<QTableView>(&tab, "ListViewQ")->horizontalHeader()->stretchLastSection());
    EXPECT_EQ(child<QTableView>(&tab, "ListViewQ")->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(child<QTableView>(&tab, "ListViewQ")->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_TRUE(child<QPlainTextEdit>(&tab, "MemoCMD")->isHidden());
    EXPECT_EQ(child<QPlainTextEdit>(&tab, "MemoCMD")->toPlainText(), QStringLiteral("MemoCMD"));
    EXPECT_EQ(child<QMenu>(&tab, "PopupMenuQ")->defaultAction(), child<QAction>(&tab, "OpenOutputFile1"));

    // The entry goes in through tab.model() and its picture is read through the view's model, so
    // this also shows that the two are connected.
    tab.model()->appendEntry(row(RunStatus::Waiting, QStringLiteral("1")));
    EXPECT_FALSE(model->data(model->index(0, 0), Qt::DecorationRole).value<QIcon>().isNull());
}

TEST(QueueTab, RemoveFromList_RemovesSelectedRowsExceptTheRunningOne)
{
    QueueModel rows;
    QueueTab tab(rows);
    for (const auto &[status, id] : {std::pair{RunStatus::Finished, "1"},
                                     {RunStatus::Working, "2"},
                                     {RunStatus::Failed, "3"},
                                     {RunStatus::Waiting, "4"}}) {
        tab.model()->appendEntry(row(status, QLatin1StringView(id)));
    }
    // Rows 0 to 2 hold ids 1, 2 and 3. Id 2 is Working and stays although selected; id 4 stays
    // because it is not selected.
    select(tab, {0, 1, 2});
    child<QAction>(&tab, "Delete1")->trigger();
    EXPECT_EQ(ids(tab), (QStringList{QStringLiteral("2"), QStringLiteral("4")}));

    // The Delete key on the list does the same.
    tab.show();
    tab.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&tab));
    // The rows have moved up: 0 and 1 now hold ids 2 and 4, so only 4 is removed.
    select(tab, {0, 1});
    QTest::keyClick(child<QTableView>(&tab, "ListViewQ"), Qt::Key_Delete);
    EXPECT_EQ(ids(tab), (QStringList{QStringLiteral("2")}));
}

TEST(QueueTab, OpenOutputFile_OpensExistingFilesOfTheSelectedRowsWithoutTheMark)
{
    testsupport::TempFolder folder;
    const QString first = folder.file(QStringLiteral("first.txt"));
    const QString second = folder.file(QStringLiteral("second.html"));
    testsupport::writeFile(first, "1");
    testsupport::writeFile(second, "2");
    QList<Shell::Request> opened;
    Shell::setHook([&opened](const Shell::Request &request) {
        opened.append(request);
        return true;
    });

    QueueModel rows;
    QueueTab tab(rows);
    // The "!" in front of the path is a mark and not part of the file name; it has to be cut off
    // before the file is looked for.
    tab.model()->appendEntry(row(RunStatus::Finished, QStringLiteral("1"), QLatin1Char('!') + second));
    tab.model()->appendEntry(row(RunStatus::Finished, QStringLiteral("2"), folder.file(QStringLiteral("gone.txt"))));
    tab.model()->appendEntry(row(RunStatus::Finished, QStringLiteral("3"), first));
    // Selected as 2, 0, 1 but opened from the top down: second.html from row 0, then first.txt
    // from row 2. Row 1 is skipped because its file does not exist.
    select(tab, {2, 0, 1});
    child<QAction>(&tab, "OpenOutputFile1")->trigger();
    // Enter on the list does the same.
    tab.show();
    tab.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&tab));
    select(tab, {2});
    QTest::keyClick(child<QTableView>(&tab, "ListViewQ"), Qt::Key_Return);
    Shell::setHook({});

    // Two files from the menu action and one from Enter.
    ASSERT_EQ(opened.size(), 3);
    EXPECT_EQ(opened[0].kind, Shell::Request::Kind::Open);
    // The target is a URL, so it is turned back into a local path before comparing.
    EXPECT_EQ(QUrl(opened[0].target).toLocalFile(), second);
    EXPECT_EQ(QUrl(opened[1].target).toLocalFile(), first);
    EXPECT_EQ(QUrl(opened[2].target).toLocalFile(), first);
}

// Samples are running totals of idle, kernel and user time. The elapsed time is the change in
// kernel plus user, with idle not added, and the busy share is what idle leaves of it. From {100,
// 300, 100} to {150, 400, 200} that is 100 + 100 = 200 elapsed and 50 idle, so 75%. An exact half
// goes to the even number: 62.5 gives 62 and 32.5 gives 32, where rounding up would give 63 and
// 33.
TEST(QueueTab, CpuMeter_FirstSamplePrimesThenShowsTheBusyShareRoundedHalfToEven)
{
    const struct
    {
        SystemTimes sample;
        QString label;
    } steps[] = {
        {{100, 300, 100}, QStringLiteral("CPU")}, // first sample only primes
        {{150, 400, 200}, QStringLiteral("75%")}, // idle 50 of 200
        {{150, 400, 200}, QStringLiteral("75%")}, // no time passed: label kept
        {{350, 650, 350}, QStringLiteral("50%")}, // idle 200 of 400
        {{425, 760, 440}, QStringLiteral("62%")}, // idle 75 of 200: 62.5 goes to 62
        {{452, 800, 440}, QStringLiteral("32%")}, // idle 27 of 40: 32.5 goes to 32
        {{458, 804, 444}, QStringLiteral("25%")}, // idle 6 of 8
    };
    QueueModel rows;
    QueueTab tab(rows);
    // One tab takes all the samples, so the order of the steps matters. The repeated sample has an
    // elapsed time of zero, which gives no share to compute, and the label stays as it was.
    for (const auto &step : steps) {
        tab.applyCpuSample(step.sample);
        EXPECT_EQ(child<QLabel>(&tab, "Label19")->text(), step.label);
    }
    // The latest sample is kept whole as the base for the next difference.
    EXPECT_EQ(tab.previousCpuSample().idle, 458);
    EXPECT_EQ(tab.previousCpuSample().kernel, 804);
    EXPECT_EQ(tab.previousCpuSample().user, 444);
}

TEST(QueueTab, Meters_ReadTheSystem)
{
    QueueModel rows;
    QueueTab tab(rows);
    EXPECT_EQ(child<QLabel>(&tab, "Label19")->text(), QStringLiteral("CPU"));
    EXPECT_EQ(child<QLabel>(&tab, "Label17")->text(), QStringLiteral("RAM"));
    tab.RamGoster();
    // Memory use needs a single reading, so a percentage appears at once. The processor meter
    // needs two, so after one call only the stored sample is checked, not the label.
    EXPECT_TRUE(child<QLabel>(&tab, "Label17")->text().endsWith(QLatin1Char('%')));
    tab.CpuGoster();
    EXPECT_NE(tab.previousCpuSample().kernel, 0);
}

} // namespace

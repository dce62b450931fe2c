// The "Queue" tab: the run queue's list with its popup menu, the hidden console log, and the two
// small meters for processor and memory load.
#pragma once

#include "jobs/audioconversion.h"
#include "platform/meters.h"

#include <QWidget>

class QAction;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QTableView;
class QueueModel;

class QueueTab final : public QWidget
{
    Q_OBJECT

public:
    // rows belong to the run core and outlive the tab.
    explicit QueueTab(QueueModel &rows, QWidget *parent = nullptr);

    QueueModel *model() const { return m_model; }
    // Positions of the selected rows, first to last.
    QList<int> selectedRows() const;

    // CpuGoster ("show the processor load") and RamGoster ("show the memory use"): the Queue tab's
    // two gauges, refreshed by the queue tick.
    void CpuGoster();
    void RamGoster();
    // One processor sample, as CpuGoster takes it from the system; the first sample only primes.
    void applyCpuSample(const SystemTimes &times);
    // The sample the next one is measured against.
    SystemTimes previousCpuSample() const;

    // Selects row in addition to the rows already selected, and shows it.
    void selectRow(int row);
    void clearSelection();
    // Selects the failed rows only and shows the first of them.
    void selectFailedRows();
    // Appends to the console box from any thread, in the order of the calls.
    ConsoleLog consoleLog();

signals:
    // A double-click on a finished row whose output file is gone: its answer is to be shown from the
    // answer history.
    void answerWanted(const QString &output, const QString &model);

protected:
    void changeEvent(QEvent *event) override;

private:
    // The controls; the comment gives each one's object name, which tests find it by.
    QTableView *m_rowList;         // ListViewQ
    QMenu *m_rowMenu;              // PopupMenuQ
    QAction *m_openOutputAction;   // OpenOutputFile1
    QAction *m_deleteRowsAction;   // Delete1
    QPlainTextEdit *m_consoleEdit; // MemoCMD
    QLabel *m_processorMeter;      // Label19: processor load
    QLabel *m_memoryMeter;         // Label17: memory load

    qint64 FPrevIdleTime = 0;
    qint64 FPrevKernelTime = 0;
    qint64 FPrevUserTime = 0;

    void buildList();
    void buildMeters(QWidget *bar);
    // Widens the Status column, never narrows it, so that its word shows whole beside its picture.
    void fitStatusColumn(const QString &status);
    void fitStatusColumn(int firstRow, int lastRow);
    void fitStatusColumnToEveryStatus();

    void OpenOutputFile1Click();
    void Delete1Click();
    void ListViewQDblClick();

    QueueModel *m_model;
    int m_scrollToRow = -1;
    bool m_scrollPending = false;
};

// The "History" tab: the runs of the answer history newest first, with filters for task, model,
// status and time and a search box over answers and prompts; the selected run's answer (rendered from
// Markdown), prompt and facts, and its comparison with the same task's previous answer. Runs of every
// face (this window, "serve", "run") come in as they are recorded.
#pragma once

#include "config/historystore.h"

#include <memory>
#include <optional>
#include <QWidget>

class QComboBox;
class QHideEvent;
class QShowEvent;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTextBrowser;
class QTimer;
class QTreeWidget;

class HistoryTab final : public QWidget
{
    Q_OBJECT

public:
    // dataFolder ends with a separator; the tab reads history.db there on its own connection.
    explicit HistoryTab(QString dataFolder, QWidget *parent = nullptr);
    ~HistoryTab() override;

    // Reads the list again with the filters as they are (the selected run stays selected).
    void reload();
    // Shows the runs of one task ("Show History" of the task list).
    void showTask(const QString &task);
    // Selects the run, clearing filters that would hide it; false when the history has no such run.
    bool showRun(qint64 id);
    // The newest run that wrote this output file (a queue row whose file is gone); false when none.
    bool showRunWithOutput(const QString &output, const QString &model);
    // The id of the selected run, or 0.
    qint64 selectedId() const;

    // The buttons' actions, on the selected run.
    void copyAnswer();
    void openOutputFile();
    void runAgain();
    void compareWithPrevious();

signals:
    // "Run Again": queue this run once more (its task, or its model, prompt and input).
    void runAgainRequested(const HistoryEntry &entry);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // The controls; the comment gives each one's object name, which tests find it by.
    QComboBox *m_taskFilter;          // ComboBoxHistoryTask
    QComboBox *m_modelFilter;         // ComboBoxHistoryModel
    QComboBox *m_statusFilter;        // ComboBoxHistoryStatus
    QComboBox *m_timeFilter;          // ComboBoxHistoryTime
    QLineEdit *m_searchEdit;          // EditHistorySearch
    QTreeWidget *m_runList;           // ListViewH
    QTabWidget *m_detailPages;        // PageControlHistory
    QTextBrowser *m_answerView;       // BrowserHistoryAnswer
    QPlainTextEdit *m_promptView;     // MemoHistoryPrompt
    QTextBrowser *m_factsView;        // BrowserHistoryFacts
    QTextBrowser *m_compareView;      // BrowserHistoryCompare
    QLabel *m_problemLabel;           // LabelHistoryProblem: why the history cannot be read
    QPushButton *m_copyButton;        // ButtonCopyAnswer
    QPushButton *m_openOutputButton;  // ButtonOpenOutput
    QPushButton *m_runAgainButton;    // ButtonRunAgain
    QPushButton *m_compareButton;     // ButtonComparePrevious

    void buildFilters();
    void buildDetail();
    HistoryFilter filter() const;
    // Fills the filters' lists of names from the history, keeping what is chosen.
    void refreshNames();
    // Appends the next page of rows to the list.
    void loadMore();
    void selectionChanged();
    void showEntry(const std::optional<HistoryEntry> &entry);
    void pollForChanges();

    QString m_dataFolder;
    std::unique_ptr<HistoryStore> m_store;
    std::optional<HistoryEntry> m_shown; // the selected run, texts and all
    QTimer *m_searchDelay;
    QTimer *m_poll;
    QPair<qint64, qint64> m_mark{-1, -1};
    bool m_allLoaded = false;
    bool m_filling = false;
};

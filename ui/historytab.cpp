/*
 * Shows the runs kept in the history store as a filtered list, with the selected run's answer,
 * prompt, facts and a comparison below it. A changed filter or search text leads to reload(),
 * which empties the list and has loadMore() fetch the first page; scrolling to the end fetches the
 * next one. Selecting a row passes its entry to showEntry(), which keeps it in m_shown, and the
 * buttons work on that copy. While the tab is visible, a timer compares the store's change mark
 * with the one from the last reload. m_filling marks changes to the list made by the code, so that
 * their signals are ignored.
 */
#include "ui/historytab.h"

#include "base/error.h"
#include "base/translation.h"
#include "platform/shell.h"
#include "ui/historyview.h"
#include "ui/slotguard.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Rows asked for at a time. loadMore() takes a page shorter than this as the end of the history,
// so the filter's limit and that test must use the same number.
constexpr int PageSize = 200;
// Column 0 of each row holds the run's id under this role; selection, paging and searching for a
// run read it from there.
constexpr int IdRole = Qt::UserRole;

// The status words a run can end with, as runs.jsonl writes them.
const char *const StatusWords[] = {TrNoop("Finished"), TrNoop("Failed"),  TrNoop("Skipped"),    TrNoop("Retrying"),
                                   TrNoop("Abandoned"), TrNoop("Not run"), TrNoop("Interrupted")};

// How far back the time filter reaches, in hours; 0 for any time.
const struct
{
    const char *caption;
    // The filter box stores this number as its item data, and filter() turns it into a point in
    // time: 24 * 7 is 168 hours back.
    int hours;
} TimeChoices[] = {
    {TrNoop("Any time"), 0},
    {TrNoop("Last 24 hours"), 24},
    {TrNoop("Last 7 days"), 24 * 7},
    {TrNoop("Last 30 days"), 24 * 30},
};

// The name becomes the object name, by which the box can be found from outside the class.
QComboBox *filterBox(const char *name, QWidget *parent)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(QLatin1StringView(name));
    // The names in it never widen the tab beyond the screen.
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(8);
    return box;
}

// Made disabled, since no run is shown at the start; showEntry() enables the buttons that fit the
// run.
QPushButton *button(const char *name, const QString &caption, QWidget *parent)
{
    auto *made = new QPushButton(caption, parent);
    made->setObjectName(QLatin1StringView(name));
    made->setEnabled(false);
    return made;
}

} // namespace

// The store is built from m_dataFolder because the parameter has already been moved from;
// m_dataFolder must therefore stay declared before m_store. The list is filled later, by
// showEvent(), showTask() or showRun().
HistoryTab::HistoryTab(QString dataFolder, QWidget *parent)
    : QWidget(parent), m_dataFolder(std::move(dataFolder)), m_store(std::make_unique<HistoryStore>(m_dataFolder))
{
    // The tab reads on the window's thread, and looks again every second while another program holds
    // the store locked: each look gives up soon, so the window stays responsive meanwhile.
    m_store->setBusyWait(200);
    auto *layout = new QVBoxLayout(this);
    buildFilters();
    auto *filters = new QGridLayout;
    filters->addWidget(m_taskFilter, 0, 0);
    filters->addWidget(m_modelFilter, 0, 1);
    filters->addWidget(m_statusFilter, 0, 2);
    filters->addWidget(m_timeFilter, 0, 3);
    filters->addWidget(m_searchEdit, 1, 0, 1, 4);
    layout->addLayout(filters);

    m_problemLabel = new QLabel(this);
    m_problemLabel->setObjectName(QStringLiteral("LabelHistoryProblem"));
    m_problemLabel->setWordWrap(true);
    m_problemLabel->hide();
    layout->addWidget(m_problemLabel);

    m_runList = new QTreeWidget(this);
    m_runList->setObjectName(QStringLiteral("ListViewH"));
    m_runList->setRootIsDecorated(false);
    m_runList->setUniformRowHeights(true);
    m_runList->setAllColumnsShowFocus(true);
    m_runList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_runList->setHeaderLabels({Tr("Time"), Tr("Task"), Tr("Model"), Tr("Status"), Tr("Tokens"), Tr("Elapsed")});
    // The task column is to take the spare width, so the last column must not. The mode for the
    // whole header is set first, as it would otherwise overwrite the one for column 1.
    m_runList->header()->setStretchLastSection(false);
    m_runList->header()->setSectionResizeMode(QHeaderView::Interactive);
    m_runList->header()->setSectionResizeMode(1, QHeaderView::Stretch);

    // Creates the pages and buttons that the layout below places, so it has to run before them.
    buildDetail();
    auto *splitter = new QSplitter(Qt::Vertical, this);
    splitter->setObjectName(QStringLiteral("SplitterHistory"));
    splitter->setChildrenCollapsible(false);
    splitter->addWidget(m_runList);
    auto *detail = new QWidget(splitter);
    auto *detailLayout = new QVBoxLayout(detail);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    detailLayout->addWidget(m_detailPages);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *each : {m_copyButton, m_openOutputButton, m_runAgainButton, m_compareButton}) {
        each->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        each->setMinimumWidth(0);
        buttons->addWidget(each);
    }
    buttons->addStretch();
    detailLayout->addLayout(buttons);
    splitter->addWidget(detail);
    splitter->setStretchFactor(0, 2);
    splitter->setStretchFactor(1, 3);
    layout->addWidget(splitter, 1);

    // openOutputFile() reports its failures by throwing AppError, and an exception must not travel
    // through Qt's signal delivery, so the handlers are connected through SlotGuard.
    connect(m_runList, &QTreeWidget::itemSelectionChanged, this, SlotGuard::slot(this, &HistoryTab::selectionChanged));
    connect(m_runList->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        // Reaching the bottom fetches the next page, which moves the maximum further down.
        // m_filling leaves out scroll bar changes caused by clearing or adding rows.
        if (value == m_runList->verticalScrollBar()->maximum() && !m_allLoaded && !m_filling) {
            SlotGuard::guarded([this] { loadMore(); });
        }
    });
    connect(m_copyButton, &QPushButton::clicked, this, SlotGuard::slot(this, &HistoryTab::copyAnswer));
    connect(m_openOutputButton, &QPushButton::clicked, this, SlotGuard::slot(this, &HistoryTab::openOutputFile));
    connect(m_runAgainButton, &QPushButton::clicked, this, SlotGuard::slot(this, &HistoryTab::runAgain));
    connect(m_compareButton, &QPushButton::clicked, this, SlotGuard::slot(this, &HistoryTab::compareWithPrevious));

    m_searchDelay = new QTimer(this);
    m_searchDelay->setSingleShot(true);
    m_searchDelay->setInterval(150);
    connect(m_searchDelay, &QTimer::timeout, this, SlotGuard::slot(this, &HistoryTab::reload));
    // Other processes write the history too: while the tab shows, it looks for new rows every second.
    m_poll = new QTimer(this);
    // Not started here: showEvent() starts the polling and hideEvent() stops it.
    m_poll->setInterval(1000);
    connect(m_poll, &QTimer::timeout, this, SlotGuard::slot(this, &HistoryTab::pollForChanges));
}

HistoryTab::~HistoryTab() = default;

void HistoryTab::buildFilters()
{
    m_taskFilter = filterBox("ComboBoxHistoryTask", this);
    m_modelFilter = filterBox("ComboBoxHistoryModel", this);
    m_statusFilter = filterBox("ComboBoxHistoryStatus", this);
    m_timeFilter = filterBox("ComboBoxHistoryTime", this);
    // The first item of each filter box carries no value and means no restriction. refreshNames()
    // and showRun() rely on it standing at index 0.
    m_taskFilter->addItem(Tr("All tasks"), QString());
    m_modelFilter->addItem(Tr("All models"), QString());
    m_statusFilter->addItem(Tr("Any status"), QString());
    for (const char *word : StatusWords) {
        // The caption is translated but the data keeps the English word, since that is what the
        // stored runs are compared with.
        m_statusFilter->addItem(Tr(word), QString::fromUtf8(word));
    }
    for (const auto &choice : TimeChoices) {
        m_timeFilter->addItem(Tr(choice.caption), choice.hours);
    }
    m_searchEdit = new QLineEdit(this);
    m_searchEdit->setObjectName(QStringLiteral("EditHistorySearch"));
    m_searchEdit->setPlaceholderText(Tr("Search answers and prompts"));
    for (QComboBox *box : {m_taskFilter, m_modelFilter, m_statusFilter, m_timeFilter}) {
        // The signal activated comes from the user's choice alone. With currentIndexChanged,
        // refilling the boxes inside reload() would start another reload.
        connect(box, &QComboBox::activated, this, SlotGuard::slot(this, &HistoryTab::reload));
    }
    // Each edit restarts the 150 ms, so letters typed 100 ms apart cause a single reload after the
    // last one. textEdited is not sent for changes made by code, so clearing the box in showRun()
    // does not start the timer.
    connect(m_searchEdit, &QLineEdit::textEdited, this, [this] { m_searchDelay->start(); });
}

void HistoryTab::buildDetail()
{
    m_detailPages = new QTabWidget(this);
    m_detailPages->setObjectName(QStringLiteral("PageControlHistory"));
    m_answerView = new QTextBrowser(this);
    m_answerView->setObjectName(QStringLiteral("BrowserHistoryAnswer"));
    // Links in an answer open in the system's browser instead of replacing the answer in this
    // view.
    m_answerView->setOpenExternalLinks(true);
    m_promptView = new QPlainTextEdit(this);
    m_promptView->setObjectName(QStringLiteral("MemoHistoryPrompt"));
    m_promptView->setReadOnly(true);
    m_factsView = new QTextBrowser(this);
    m_factsView->setObjectName(QStringLiteral("BrowserHistoryFacts"));
    m_compareView = new QTextBrowser(this);
    m_compareView->setObjectName(QStringLiteral("BrowserHistoryCompare"));
    m_detailPages->addTab(m_answerView, Tr("Answer"));
    m_detailPages->addTab(m_promptView, Tr("Prompt"));
    m_detailPages->addTab(m_factsView, Tr("Facts"));
    m_detailPages->addTab(m_compareView, Tr("Compare"));
    m_copyButton = button("ButtonCopyAnswer", Tr("&Copy Answer"), this);
    m_openOutputButton = button("ButtonOpenOutput", Tr("&Open Output File"), this);
    m_runAgainButton = button("ButtonRunAgain", Tr("&Run Again"), this);
    m_compareButton = button("ButtonComparePrevious", Tr("Compare with &Previous"), this);
    // Replaces the shortcut that the ampersand in the caption had set; setting the caption again
    // would undo this.
    m_copyButton->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+C")));
}

// Collects the boxes' current values anew at each call, so a later page follows the filters as
// they stand then.
HistoryFilter HistoryTab::filter() const
{
    HistoryFilter filter;
    filter.task = m_taskFilter->currentData().toString();
    filter.model = m_modelFilter->currentData().toString();
    filter.status = m_statusFilter->currentData().toString();
    // A choice of 0 hours leaves the start time unset. For the last 30 days, 720 hours become
    // 2592000 seconds before now.
    if (const int hours = m_timeFilter->currentData().toInt(); hours > 0) {
        filter.since = QDateTime::currentDateTime().addSecs(-qint64(hours) * 3600);
    }
    filter.search = m_searchEdit->text();
    filter.limit = PageSize;
    return filter;
}

void HistoryTab::refreshNames()
{
    const auto refill = [](QComboBox *box, const QStringList &names) {
        // Choice and first caption are read before clear(), which discards both.
        const QString chosen = box->currentData().toString();
        const QString all = box->itemText(0);
        box->clear();
        box->addItem(all, QString());
        for (const QString &name : names) {
            box->addItem(name, name);
        }
        if (!chosen.isEmpty() && box->findData(chosen) < 0) {
            box->addItem(chosen, chosen); // a filter chosen by name stays, even with no runs yet
        }
        // The index may have moved with the new names, so the choice is found again by value; a
        // result of -1 falls back to the first item.
        box->setCurrentIndex(std::max(0, box->findData(chosen)));
    };
    refill(m_taskFilter, m_store->tasks());
    refill(m_modelFilter, m_store->models());
}

void HistoryTab::reload()
{
    // Clearing destroys the rows, so the selection is remembered by id and looked up again at the
    // end.
    const qint64 selected = selectedId();
    // Without the flag, clearing would signal a changed selection and blank the details, although
    // the same run is usually selected again below.
    m_filling = true;
    m_runList->clear();
    m_allLoaded = false;
    m_filling = false;
    QString reason;
    if (!m_store->open(&reason)) {
        m_problemLabel->setText(TranslateMessage(reason));
        m_problemLabel->show();
        // Nothing can be fetched from a store that did not open, so scrolling must not try.
        m_allLoaded = true;
        showEntry(std::nullopt);
        return;
    }
    m_problemLabel->hide();
    try {
        refreshNames();
        // Taken before the rows are read: a run written in between changes the mark, and the next
        // poll reloads. Taken afterwards, the mark would already include that run and the list
        // could miss it.
        m_mark = m_store->changeMark();
    } catch (const AppError &error) {
        m_problemLabel->setText(TranslateMessage(error.message()));
        m_problemLabel->show();
    }
    loadMore();
    if (m_runList->topLevelItemCount() > 0) {
        m_runList->resizeColumnToContents(0); // the time whole, in the font the page ended up with
    }
    for (int i = 0; i < m_runList->topLevelItemCount(); ++i) {
        if (m_runList->topLevelItem(i)->data(0, IdRole).toLongLong() == selected) {
            // Selecting the row runs selectionChanged(), which reads the entry anew, so the
            // details show its present state.
            m_runList->setCurrentItem(m_runList->topLevelItem(i));
            return;
        }
    }
    // The run that was selected is not on the first page, so its details are removed. With nothing
    // selected before, there is nothing to remove.
    if (selected != 0) {
        showEntry(std::nullopt);
    }
}

void HistoryTab::loadMore()
{
    HistoryFilter next = filter();
    const int count = m_runList->topLevelItemCount();
    if (count > 0) {
        // The next page continues from the id of the last row, not from a row count: runs added
        // meanwhile by other programs would shift a count and repeat rows.
        next.beforeId = m_runList->topLevelItem(count - 1)->data(0, IdRole).toLongLong();
    }
    QList<HistoryEntry> rows;
    try {
        rows = m_store->find(next);
    } catch (const AppError &error) {
        m_problemLabel->setText(TranslateMessage(error.message()));
        m_problemLabel->show();
        // Ends the paging, so that scrolling does not repeat the failing query and the loop in
        // showRun() comes to an end.
        m_allLoaded = true;
        return;
    }
    // A full page of 200 may have more behind it. With exactly 200 matching runs, one further
    // query returns no rows and settles it.
    m_allLoaded = rows.size() < PageSize;
    QList<QTreeWidgetItem *> items;
    for (const HistoryEntry &entry : rows) {
        items.append(historyListItem(entry));
        items.last()->setData(0, IdRole, entry.id);
    }
    m_filling = true;
    m_runList->addTopLevelItems(items);
    m_filling = false;
}

// Returns 0 when no row is selected; the callers treat that as no run.
qint64 HistoryTab::selectedId() const
{
    const QList<QTreeWidgetItem *> selected = m_runList->selectedItems();
    return selected.isEmpty() ? 0 : selected.first()->data(0, IdRole).toLongLong();
}

void HistoryTab::selectionChanged()
{
    if (m_filling) {
        return;
    }
    const qint64 id = selectedId();
    // The row holds just the id, so the full entry is read from the store here.
    showEntry(id > 0 ? m_store->entry(id) : std::nullopt);
}

// The one place that changes m_shown, which keeps pages, buttons and the remembered entry in step.
// nullopt empties the pages and disables the four buttons.
void HistoryTab::showEntry(const std::optional<HistoryEntry> &entry)
{
    m_shown = entry;
    // A comparison belongs to the run it was made for, so it goes when another entry is shown.
    m_compareView->clear();
    if (!entry) {
        m_answerView->clear();
        m_promptView->clear();
        m_factsView->clear();
    } else {
        m_answerView->setHtml(historyAnswerHtml(*entry));
        m_promptView->setPlainText(entry->prompt.value_or(Tr("(no prompt text was kept)")));
        m_factsView->setHtml(historyFactsHtml(*entry));
    }
    // This asks whether an answer was kept, not whether it has text; an empty answer can be copied
    // too.
    m_copyButton->setEnabled(entry && entry->answer);
    m_openOutputButton->setEnabled(entry && !entry->output.isEmpty() && QFileInfo(entry->output).isFile());
    // A run can be repeated from its task name or, without one, from the prompt kept with it.
    m_runAgainButton->setEnabled(entry && (!entry->task.isEmpty() || entry->prompt));
    m_compareButton->setEnabled(entry && entry->answer);
}

void HistoryTab::copyAnswer()
{
    if (m_shown && m_shown->answer) {
        // Copies the stored text, not the HTML made from it for display.
        QApplication::clipboard()->setText(*m_shown->answer);
    }
}

void HistoryTab::openOutputFile()
{
    if (!m_shown || m_shown->output.isEmpty()) {
        return;
    }
    const QString path = m_shown->output;
    // Checked again although the button was enabled for an existing file: it may have been deleted
    // while the entry was shown.
    if (!QFileInfo(path).isFile()) {
        throw AppError(QStringLiteral("The output file \"%1\" is gone; the answer is shown here.").arg(path));
    }
    if (!Shell::openUrl(QUrl::fromLocalFile(path))) {
        throw AppError(QStringLiteral("Cannot open %1: no program to open it could be started.").arg(path));
    }
}

void HistoryTab::runAgain()
{
    if (m_shown) {
        // The tab starts nothing itself; the entry goes to whoever is connected to the signal.
        emit runAgainRequested(*m_shown);
    }
}

void HistoryTab::compareWithPrevious()
{
    if (!m_shown || !m_shown->answer) {
        return;
    }
    const std::optional<HistoryEntry> previous = m_store->previousAnswer(*m_shown);
    // The store finds the earlier run. Without one, or without an answer in it, the page says that
    // there is nothing to compare.
    m_compareView->setHtml(previous && previous->answer ? historyCompareHtml(*previous, *m_shown)
                                                        : historyNothingToCompareHtml());
    m_detailPages->setCurrentWidget(m_compareView);
}

void HistoryTab::showTask(const QString &task)
{
    // The result is not looked at here: reload() below opens the store again and shows the reason
    // if that fails.
    m_store->open();
    refreshNames();
    int index = m_taskFilter->findData(task);
    if (index < 0) {
        // A task without runs still becomes the filter, and refreshNames() keeps it through later
        // reloads.
        m_taskFilter->addItem(task, task);
        index = m_taskFilter->count() - 1;
    }
    m_taskFilter->setCurrentIndex(index);
    // Setting the index by code does not send activated, so the reload has to be asked for.
    reload();
    if (m_runList->topLevelItemCount() > 0) {
        m_runList->setCurrentItem(m_runList->topLevelItem(0));
    }
}

bool HistoryTab::showRun(qint64 id)
{
    // Checked before the filters are touched, so an unknown id leaves the user's view as it was.
    if (!m_store->open() || !m_store->entry(id)) {
        return false;
    }
    // Filters that would hide it are cleared.
    for (QComboBox *box : {m_taskFilter, m_modelFilter, m_statusFilter, m_timeFilter}) {
        box->setCurrentIndex(0);
    }
    m_searchEdit->clear();
    reload();
    // Goes through the pages until the run turns up: as the 450th row it is found after two more
    // pages. The loop ends because loadMore() either adds a full page or sets m_allLoaded.
    for (;;) {
        for (int i = 0; i < m_runList->topLevelItemCount(); ++i) {
            if (m_runList->topLevelItem(i)->data(0, IdRole).toLongLong() == id) {
                m_runList->setCurrentItem(m_runList->topLevelItem(i));
                m_runList->scrollToItem(m_runList->topLevelItem(i));
                return true;
            }
        }
        if (m_allLoaded) {
            return false;
        }
        loadMore();
    }
}

bool HistoryTab::showRunWithOutput(const QString &output, const QString &model)
{
    if (!m_store->open()) {
        return false;
    }
    HistoryFilter wanted;
    wanted.output = output;
    wanted.model = model;
    // One row is enough: the first match that find() returns is the run shown.
    wanted.limit = 1;
    const QList<HistoryEntry> found = m_store->find(wanted);
    return !found.isEmpty() && showRun(found.first().id);
}

void HistoryTab::pollForChanges()
{
    if (!m_store->isOpen()) {
        reload(); // it may be usable now
        return;
    }
    try {
        // An unchanged mark leaves the list alone, which keeps the scroll position and the pages
        // already loaded.
        if (m_store->changeMark() != m_mark) {
            reload();
        }
    } catch (const AppError &) {
        // said in the list's place at the next reload
    }
}

void HistoryTab::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Catches up with runs written while the tab was hidden and not polling. Qt calls this handler
    // directly and not through a guarded connection, so the guard stands here.
    SlotGuard::guarded([this] { reload(); });
    m_poll->start();
}

void HistoryTab::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_poll->stop();
}

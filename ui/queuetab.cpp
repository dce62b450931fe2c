#include "ui/queuetab.h"

#include "ai/runstatus.h"
#include "base/error.h"
#include "base/translation.h"
#include "jobs/outputpath.h"
#include "platform/shell.h"
#include "queue/queuemodel.h"
#include "ui/icons.h"
#include "ui/slotguard.h"

#include <algorithm>
#include <cmath>
#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTextCursor>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Turns the rows' picture names into the pictures themselves, so that the queue's data stays free of GUI types.
class QueueIconProxy final : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role == Qt::DecorationRole && index.column() == QueueModel::StatusColumn) {
            // The same cell is asked a second time under ImageNameRole, which yields the picture's
            // name; other roles and columns pass through unchanged.
            return Icons::get(QIdentityProxyModel::data(index, QueueModel::ImageNameRole).toString());
        }
        return QIdentityProxyModel::data(index, role);
    }
};

// Shows a long path with the name of its file whole: the folders give way first, in their middle.
class PathElidingDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // Shortens the text before the cell is painted. With 200 pixels of room and a file name 80
    // wide, the folders are elided into the remaining 120 and the name is put back behind them.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // Still matters for a bare name that is too long, which is left here as it is and cut by
        // the style.
        option->textElideMode = Qt::ElideMiddle;
        // The option may come without a widget; the application's style then supplies the margin.
        const QStyle *style = option->widget ? option->widget->style() : QApplication::style();
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, option->widget) + 1;
        const int room = option->rect.width() - 2 * margin;
        const QFontMetrics &metrics = option->fontMetrics;
        const QString path = option->text;
        if (room <= 0 || metrics.horizontalAdvance(path) <= room) {
            return;
        }
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        if (slash < 0) {
            return; // a bare name: the middle goes
        }
        // The name keeps its slash: "/a/b/c.txt" splits into "/a/b" and "/c.txt".
        const QString name = path.mid(slash);
        const int folderRoom = room - metrics.horizontalAdvance(name);
        // With less room than two ellipses the folders would show nothing useful, so they are
        // dropped. If the name alone is still too long it loses its beginning, which keeps the
        // extension in view.
        if (folderRoom < metrics.horizontalAdvance(QChar(0x2026)) * 2) {
            option->text = metrics.elidedText(name.mid(1), Qt::ElideLeft, room);
            return;
        }
        option->text = metrics.elidedText(path.left(slash), Qt::ElideMiddle, folderRoom) + name;
    }
};

QLabel *meterIcon(const QString &name, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setPixmap(Icons::get(name).pixmap(16, 16));
    return label;
}

} // namespace

QueueTab::QueueTab(QueueModel &rows, QWidget *parent) : QWidget(parent), m_model(&rows)
{
    auto *layout = new QVBoxLayout(this);
    buildList();
    // The stretch factor gives the list all the height that the console and the bar leave over.
    layout->addWidget(m_rowList, 1);

    m_consoleEdit = new QPlainTextEdit(QStringLiteral("MemoCMD"), this);
    m_consoleEdit->setObjectName(QStringLiteral("MemoCMD"));
    m_consoleEdit->setVisible(false);
    layout->addWidget(m_consoleEdit);

    auto *bar = new QWidget(this);
    buildMeters(bar);
    layout->addWidget(bar);
}

// Sets up the table, its column widths, the reactions to model changes and the row menu. The
// widths set in the loop are a starting point; the status column can only grow after that.
void QueueTab::buildList()
{
    m_rowList = new QTableView(this);
    m_rowList->setObjectName(QStringLiteral("ListViewQ"));
    auto *proxy = new QueueIconProxy(m_rowList);
    proxy->setSourceModel(m_model);
    // The model goes in before the widths are set, because without it the header has no columns to
    // size.
    m_rowList->setModel(proxy);
    m_rowList->setShowGrid(true);
    m_rowList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_rowList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_rowList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_rowList->setWordWrap(false);
    m_rowList->verticalHeader()->hide();
    m_rowList->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    QHeaderView *header = m_rowList->horizontalHeader();
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setStretchLastSection(true);
    const int widths[] = {75, 75, 75, 75, 120, 75, 120};
    // Captions and states are shown in the interface's language: a translated caption, or in the first
    // column a translated state with its picture, widens its column to fit. English keeps the widths.
    const QStyle *style = m_rowList->style();
    const int padding = 2 * style->pixelMetric(QStyle::PM_HeaderMargin, nullptr, m_rowList) + 12;
    const int picture = style->pixelMetric(QStyle::PM_SmallIconSize, nullptr, m_rowList) + 12;
    // Gives 0 for a text without a translation, so qMax leaves the fixed width alone. A translated
    // caption 90 pixels wide with a padding of 20 raises a 75 pixel column to 110.
    const auto fit = [](const QFontMetrics &metrics, const QString &english, int room) {
        const QString shown = Translate(english);
        return shown == english ? 0 : metrics.horizontalAdvance(shown) + room;
    };
    for (int column = 0; column < int(std::size(widths)); ++column) {
        int width = qMax(widths[column],
                         fit(header->fontMetrics(), QString::fromUtf8(QueueModel::columnCaption(column)), padding));
        if (column == QueueModel::StatusColumn) {
            for (const RunStatus state : QueueModel::ShownStatuses) {
                width = qMax(width, fit(m_rowList->fontMetrics(), runStatusWord(state), picture + padding));
            }
        }
        m_rowList->setColumnWidth(column, width);
    }

    // The output file's name shows however long its folder is; the whole path is the cell's tooltip.
    m_rowList->setItemDelegateForColumn(QueueModel::OutputColumn, new PathElidingDelegate(m_rowList));
    // Has to follow the loop above, whose setColumnWidth would otherwise undo the widening.
    fitStatusColumnToEveryStatus();
    connect(proxy, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &, int first, int last) {
        fitStatusColumn(first, last);
        // A new row is seen where it was added, at the end of a long queue too: once the list has laid
        // out its new rows, which it does after this signal.
        m_scrollToRow = last;
        // Several insertions before the event loop runs again share one timer, and the row stored
        // last wins: a hundred rows added in one go cause one scroll.
        if (!m_scrollPending) {
            m_scrollPending = true;
            QTimer::singleShot(0, this, [this] {
                m_scrollPending = false;
                // Forces the pending layout now, so that scrollTo works with the positions of the
                // new rows.
                m_rowList->doItemsLayout();
                m_rowList->scrollTo(m_rowList->model()->index(m_scrollToRow, 0));
            });
        }
    });
    connect(proxy, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                // A change that begins to the right of the status column cannot alter the status
                // text and is passed over.
                if (topLeft.column() <= QueueModel::StatusColumn) {
                    fitStatusColumn(topLeft.row(), bottomRight.row());
                }
            });

    m_rowMenu = new QMenu(m_rowList);
    m_rowMenu->setObjectName(QStringLiteral("PopupMenuQ"));
    m_openOutputAction = m_rowMenu->addAction(Tr("Open Output File..."));
    m_openOutputAction->setObjectName(QStringLiteral("OpenOutputFile1"));
    m_rowMenu->setDefaultAction(m_openOutputAction); // shown in bold
    m_rowMenu->addSeparator();
    m_deleteRowsAction = m_rowMenu->addAction(Icons::get(QStringLiteral("delete32")), Tr("Remove from List"));
    m_deleteRowsAction->setObjectName(QStringLiteral("Delete1"));
    // The keys of the menu's two items, on the list itself: Enter opens, Delete removes.
    m_openOutputAction->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    m_deleteRowsAction->setShortcut(QKeySequence::Delete);
    for (QAction *action : {m_openOutputAction, m_deleteRowsAction}) {
        // The shortcuts work only while the list itself has the focus, which is why the actions
        // are added to the list as well as to the menu.
        action->setShortcutContext(Qt::WidgetShortcut);
        m_rowList->addAction(action);
    }

    m_rowList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_rowList, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { m_rowMenu->popup(m_rowList->viewport()->mapToGlobal(pos)); });
    connect(m_openOutputAction, &QAction::triggered, this, SlotGuard::slot(this, &QueueTab::OpenOutputFile1Click));
    connect(m_deleteRowsAction, &QAction::triggered, this, SlotGuard::slot(this, &QueueTab::Delete1Click));
    connect(m_rowList, &QAbstractItemView::doubleClicked, this, SlotGuard::slot(this, &QueueTab::ListViewQDblClick));
}

// Both labels show their captions until CpuGoster or RamGoster puts a percentage in their place.
void QueueTab::buildMeters(QWidget *bar)
{
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    m_processorMeter = new QLabel(Tr("CPU"), bar);
    m_processorMeter->setObjectName(QStringLiteral("Label19"));
    m_processorMeter->setToolTip(Tr("CPU"));
    m_processorMeter->setMinimumWidth(40);
    m_memoryMeter = new QLabel(Tr("RAM"), bar);
    m_memoryMeter->setObjectName(QStringLiteral("Label17"));
    m_memoryMeter->setToolTip(Tr("RAM"));
    m_memoryMeter->setMinimumWidth(40);
    row->addWidget(meterIcon(QStringLiteral("cpu"), bar));
    row->addWidget(m_processorMeter);
    row->addSpacing(12);
    row->addWidget(meterIcon(QStringLiteral("ram"), bar));
    row->addWidget(m_memoryMeter);
    row->addStretch();
}

// Only ever widens, so a column the user has drawn wider stays as it is. A word of 60 pixels with
// a 16 pixel icon and a margin of 3 needs 60 + 16 + 12 + 8 = 96.
void QueueTab::fitStatusColumn(const QString &status)
{
    // The picture, the gaps the style leaves around picture and text, and the word itself.
    const int margin = m_rowList->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_rowList) + 1;
    const int icon = m_rowList->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, m_rowList);
    const int needed = m_rowList->fontMetrics().horizontalAdvance(status) + icon + 4 * margin + 8;
    if (m_rowList->columnWidth(QueueModel::StatusColumn) < needed) {
        m_rowList->setColumnWidth(QueueModel::StatusColumn, needed);
    }
}

void QueueTab::fitStatusColumnToEveryStatus()
{
    // The words every queue shows, as the cells show them; a rarer one widens the column when a row shows it.
    for (const RunStatus status :
         {RunStatus::Waiting, RunStatus::Working, RunStatus::Finished, RunStatus::Failed, RunStatus::Retrying}) {
        fitStatusColumn(Translate(runStatusWord(status)));
    }
    fitStatusColumn(0, m_rowList->model()->rowCount() - 1);
}

// A new font or style changes the measurements behind the status column's width, so they are taken
// again. A smaller font does not narrow the column.
void QueueTab::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        fitStatusColumnToEveryStatus();
    }
}

void QueueTab::fitStatusColumn(int firstRow, int lastRow)
{
    const QAbstractItemModel *rows = m_rowList->model();
    for (int row = firstRow; row <= lastRow; ++row) {
        // A row waiting for its next attempt counts down ("Retrying in 20 s (2 of 3)"): its cell is cut
        // to the column's width rather than push the output file off the screen, and its tooltip says it
        // whole.
        if (row < m_model->rowCount() && m_model->entry(row).Status == RunStatus::Retrying) {
            continue;
        }
        fitStatusColumn(rows->index(row, QueueModel::StatusColumn).data().toString());
    }
}

// The selection model promises no order of rows. They are sorted upwards here because Delete1Click
// walks them backwards and relies on it.
QList<int> QueueTab::selectedRows() const
{
    QList<int> rows;
    for (const QModelIndex &index : m_rowList->selectionModel()->selectedRows()) {
        rows.append(index.row());
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

void QueueTab::RamGoster()
{
    // When no reading is available the label keeps its last text.
    if (const std::optional<int> load = queryMemoryLoad()) {
        m_memoryMeter->setText(QString::number(*load) + QLatin1Char('%'));
    }
}

void QueueTab::CpuGoster()
{
    if (const std::optional<SystemTimes> times = querySystemTimes()) {
        applyCpuSample(*times);
    }
}

// Works out the load from the growth of the counters since the previous sample. Kernel time is
// taken to include idle time, so busy time is the total less the idle part: a total grown by 40
// with idle grown by 27 leaves 13, which is 32.5 percent and shows as "32%".
void QueueTab::applyCpuSample(const SystemTimes &times)
{
    // A previous idle time of 0 stands for no earlier sample; the first call therefore only stores
    // its values.
    if (FPrevIdleTime != 0) {
        const qint64 total = (times.kernel + times.user) - (FPrevKernelTime + FPrevUserTime);
        // Two samples with equal counters would divide by zero; the label then keeps its text.
        if (total > 0) {
            // Multiplying first keeps exact halves exact (13 of 40 is 32.5, not 32.500000000000007).
            const double busy = double(total - (times.idle - FPrevIdleTime)) * 100.0 / double(total);
            // nearbyint under the default rounding mode sends halves to the even neighbour.
            m_processorMeter->setText(QString::number(qint64(std::nearbyint(busy))) + QLatin1Char('%'));
        }
    }
    FPrevIdleTime = times.idle;
    FPrevKernelTime = times.kernel;
    FPrevUserTime = times.user;
}

// Rows without a path, or whose file does not exist yet, are passed over silently. The first file
// that cannot be opened ends the loop with an error, so the rows after it are not tried.
void QueueTab::OpenOutputFile1Click()
{
    for (const int row : selectedRows()) {
        const QString path = splitOutputMode(m_model->entry(row).OutputFile).path;
        if (!path.isEmpty() && QFileInfo(path).isFile() && !Shell::openUrl(QUrl::fromLocalFile(path))) {
            throw AppError(QStringLiteral("Cannot open %1: no program to open it could be started.").arg(path));
        }
    }
}

void QueueTab::Delete1Click()
{
    // With rows 2, 5 and 7 selected, removing 2 first would turn 5 into 4 and 7 into 6.
    const QList<int> rows = selectedRows();
    // From the last row up, so that the positions still to come stay valid.
    for (qsizetype i = rows.size() - 1; i >= 0; --i) {
        // An entry that is being worked on stays in the list even when it is selected.
        if (m_model->entry(rows[i]).Status != RunStatus::Working) {
            m_model->removeEntry(rows[i]);
        }
    }
}

void QueueTab::ListViewQDblClick()
{
    for (const int row : selectedRows()) {
        const QueueEntry &entry = m_model->entry(row);
        const QString path = splitOutputMode(entry.OutputFile).path;
        const bool ended = entry.Status == RunStatus::Finished || entry.Status == RunStatus::Failed;
        if (ended && !path.isEmpty() && !QFileInfo(path).isFile()) {
            emit answerWanted(path, entry.Model);
            return;
        }
    }
    OpenOutputFile1Click();
}

SystemTimes QueueTab::previousCpuSample() const
{
    return SystemTimes{FPrevIdleTime, FPrevKernelTime, FPrevUserTime};
}

// Adds the row to what is already selected; call clearSelection first to have it selected alone.
void QueueTab::selectRow(int row)
{
    m_rowList->selectionModel()->select(m_rowList->model()->index(row, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void QueueTab::clearSelection()
{
    m_rowList->clearSelection();
}

// Replaces the selection with the failed rows and scrolls to the topmost one. With no failed row
// the selection ends up empty and the list does not scroll.
void QueueTab::selectFailedRows()
{
    m_rowList->clearSelection();
    // The view shows the rows through a proxy of the same rows and columns.
    const QAbstractItemModel *shown = m_rowList->model();
    QItemSelection failed;
    int first = -1;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (m_model->entry(row).Status == RunStatus::Failed) {
            failed.select(shown->index(row, 0), shown->index(row, QueueModel::ColumnCount - 1));
            first = first < 0 ? row : first;
        }
    }
    // All the ranges are applied in one call, so listeners hear of one change instead of one per
    // failed row.
    m_rowList->selectionModel()->select(failed, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    if (first >= 0) {
        m_rowList->scrollTo(shown->index(first, 0));
    }
}

// Returns a function that may outlive the tab and may be called from another thread. The text is
// appended later, in the application object's thread, where widgets may be touched; the pointer is
// checked there because the box may be gone by then.
ConsoleLog QueueTab::consoleLog()
{
    // Queued calls keep their order, so the log reads as the program printed it.
    QPointer<QPlainTextEdit> memo = m_consoleEdit;
    return [memo](const QString &text) {
        QMetaObject::invokeMethod(
            qApp,
            [memo, text] {
                if (memo) {
                    // A cursor of its own leaves the user's cursor and selection in the box alone.
                    // No line break is added, so the text must bring its own.
                    QTextCursor end(memo->document());
                    end.movePosition(QTextCursor::End);
                    end.insertText(text);
                }
            },
            Qt::QueuedConnection);
    };
}

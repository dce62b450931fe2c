#include "ui/queuetab.h"

#include "base/error.h"
#include "base/translation.h"
#include "jobs/outputpath.h"
#include "jobs/runstatus.h"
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
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->textElideMode = Qt::ElideMiddle;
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
        const QString name = path.mid(slash);
        const int folderRoom = room - metrics.horizontalAdvance(name);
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
    layout->addWidget(ListViewQ, 1);

    MemoCMD = new QPlainTextEdit(QStringLiteral("MemoCMD"), this);
    MemoCMD->setObjectName(QStringLiteral("MemoCMD"));
    MemoCMD->setVisible(false);
    layout->addWidget(MemoCMD);

    auto *bar = new QWidget(this);
    buildMeters(bar);
    layout->addWidget(bar);
}

void QueueTab::buildList()
{
    ListViewQ = new QTableView(this);
    ListViewQ->setObjectName(QStringLiteral("ListViewQ"));
    auto *proxy = new QueueIconProxy(ListViewQ);
    proxy->setSourceModel(m_model);
    ListViewQ->setModel(proxy);
    ListViewQ->setShowGrid(true);
    ListViewQ->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListViewQ->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListViewQ->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListViewQ->setWordWrap(false);
    ListViewQ->verticalHeader()->hide();
    ListViewQ->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    QHeaderView *header = ListViewQ->horizontalHeader();
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setStretchLastSection(true);
    const int widths[] = {75, 75, 75, 75, 120, 75, 120};
    // Captions and states are shown in the interface's language: a translated caption, or in the first
    // column a translated state with its picture, widens its column to fit. English keeps the widths.
    const QStyle *style = ListViewQ->style();
    const int padding = 2 * style->pixelMetric(QStyle::PM_HeaderMargin, nullptr, ListViewQ) + 12;
    const int picture = style->pixelMetric(QStyle::PM_SmallIconSize, nullptr, ListViewQ) + 12;
    const auto fit = [](const QFontMetrics &metrics, const char *english, int room) {
        const QString shown = Tr(english);
        return shown == QLatin1StringView(english) ? 0 : metrics.horizontalAdvance(shown) + room;
    };
    for (int column = 0; column < int(std::size(widths)); ++column) {
        int width = qMax(widths[column], fit(header->fontMetrics(), QueueModel::columnCaption(column), padding));
        if (column == QueueModel::StatusColumn) {
            for (const char *state : QueueModel::StatusWords) {
                width = qMax(width, fit(ListViewQ->fontMetrics(), state, picture + padding));
            }
        }
        ListViewQ->setColumnWidth(column, width);
    }

    // The output file's name shows however long its folder is; the whole path is the cell's tooltip.
    ListViewQ->setItemDelegateForColumn(QueueModel::OutputColumn, new PathElidingDelegate(ListViewQ));
    fitStatusColumnToEveryStatus();
    connect(proxy, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &, int first, int last) {
        fitStatusColumn(first, last);
        // A new row is seen where it was added, at the end of a long queue too: once the list has laid
        // out its new rows, which it does after this signal.
        m_scrollToRow = last;
        if (!m_scrollPending) {
            m_scrollPending = true;
            QTimer::singleShot(0, this, [this] {
                m_scrollPending = false;
                ListViewQ->doItemsLayout();
                ListViewQ->scrollTo(ListViewQ->model()->index(m_scrollToRow, 0));
            });
        }
    });
    connect(proxy, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                if (topLeft.column() <= QueueModel::StatusColumn) {
                    fitStatusColumn(topLeft.row(), bottomRight.row());
                }
            });

    PopupMenuQ = new QMenu(ListViewQ);
    PopupMenuQ->setObjectName(QStringLiteral("PopupMenuQ"));
    OpenOutputFile1 = PopupMenuQ->addAction(Tr("Open Output File..."));
    OpenOutputFile1->setObjectName(QStringLiteral("OpenOutputFile1"));
    PopupMenuQ->setDefaultAction(OpenOutputFile1); // shown in bold
    PopupMenuQ->addSeparator();
    Delete1 = PopupMenuQ->addAction(Icons::get(QStringLiteral("delete32")), Tr("Remove from List"));
    Delete1->setObjectName(QStringLiteral("Delete1"));

    ListViewQ->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ListViewQ, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { PopupMenuQ->popup(ListViewQ->viewport()->mapToGlobal(pos)); });
    connect(OpenOutputFile1, &QAction::triggered, this, SlotGuard::slot(this, &QueueTab::OpenOutputFile1Click));
    connect(Delete1, &QAction::triggered, this, SlotGuard::slot(this, &QueueTab::Delete1Click));
    connect(ListViewQ, &QAbstractItemView::doubleClicked, this, SlotGuard::slot(this, &QueueTab::ListViewQDblClick));
}

void QueueTab::buildMeters(QWidget *bar)
{
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    Label19 = new QLabel(Tr("CPU"), bar);
    Label19->setObjectName(QStringLiteral("Label19"));
    Label19->setToolTip(Tr("CPU"));
    Label19->setMinimumWidth(40);
    Label17 = new QLabel(Tr("RAM"), bar);
    Label17->setObjectName(QStringLiteral("Label17"));
    Label17->setToolTip(Tr("RAM"));
    Label17->setMinimumWidth(40);
    row->addWidget(meterIcon(QStringLiteral("cpu"), bar));
    row->addWidget(Label19);
    row->addSpacing(12);
    row->addWidget(meterIcon(QStringLiteral("ram"), bar));
    row->addWidget(Label17);
    row->addStretch();
}

void QueueTab::fitStatusColumn(const QString &status)
{
    // The picture, the gaps the style leaves around picture and text, and the word itself.
    const int margin = ListViewQ->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, ListViewQ) + 1;
    const int icon = ListViewQ->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, ListViewQ);
    const int needed = ListViewQ->fontMetrics().horizontalAdvance(status) + icon + 4 * margin + 8;
    if (ListViewQ->columnWidth(QueueModel::StatusColumn) < needed) {
        ListViewQ->setColumnWidth(QueueModel::StatusColumn, needed);
    }
}

void QueueTab::fitStatusColumnToEveryStatus()
{
    for (const QString &status :
         {QueueStatus::Waiting, QueueStatus::Working, QueueStatus::Finished, QueueStatus::Failed}) {
        fitStatusColumn(status);
    }
    fitStatusColumn(0, ListViewQ->model()->rowCount() - 1);
}

void QueueTab::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        fitStatusColumnToEveryStatus();
    }
}

void QueueTab::fitStatusColumn(int firstRow, int lastRow)
{
    const QAbstractItemModel *rows = ListViewQ->model();
    for (int row = firstRow; row <= lastRow; ++row) {
        fitStatusColumn(rows->index(row, QueueModel::StatusColumn).data().toString());
    }
}

QList<int> QueueTab::selectedRows() const
{
    QList<int> rows;
    for (const QModelIndex &index : ListViewQ->selectionModel()->selectedRows()) {
        rows.append(index.row());
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

void QueueTab::RamGoster()
{
    if (const std::optional<int> load = queryMemoryLoad()) {
        Label17->setText(QString::number(*load) + QLatin1Char('%'));
    }
}

void QueueTab::CpuGoster()
{
    if (const std::optional<SystemTimes> times = querySystemTimes()) {
        applyCpuSample(*times);
    }
}

void QueueTab::applyCpuSample(const SystemTimes &times)
{
    if (FPrevIdleTime != 0) {
        const qint64 total = (times.kernel + times.user) - (FPrevKernelTime + FPrevUserTime);
        if (total > 0) {
            // Multiplying first keeps exact halves exact (13 of 40 is 32.5, not 32.500000000000007).
            const double busy = double(total - (times.idle - FPrevIdleTime)) * 100.0 / double(total);
            // nearbyint under the default rounding mode sends halves to the even neighbour.
            Label19->setText(QString::number(qint64(std::nearbyint(busy))) + QLatin1Char('%'));
        }
    }
    FPrevIdleTime = times.idle;
    FPrevKernelTime = times.kernel;
    FPrevUserTime = times.user;
}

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
    const QList<int> rows = selectedRows();
    for (auto it = rows.crbegin(); it != rows.crend(); ++it) {
        if (m_model->entry(*it).Status != QueueStatus::Working) {
            m_model->removeEntry(*it);
        }
    }
}

void QueueTab::ListViewQDblClick()
{
    OpenOutputFile1Click();
}

SystemTimes QueueTab::previousCpuSample() const
{
    return SystemTimes{FPrevIdleTime, FPrevKernelTime, FPrevUserTime};
}

void QueueTab::selectRow(int row)
{
    ListViewQ->selectionModel()->select(ListViewQ->model()->index(row, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void QueueTab::clearSelection()
{
    ListViewQ->clearSelection();
}

void QueueTab::selectFailedRows()
{
    ListViewQ->clearSelection();
    // The view shows the rows through a proxy of the same rows and columns.
    const QAbstractItemModel *shown = ListViewQ->model();
    QItemSelection failed;
    int first = -1;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (m_model->entry(row).Status == QueueStatus::Failed) {
            failed.select(shown->index(row, 0), shown->index(row, QueueModel::ColumnCount - 1));
            first = first < 0 ? row : first;
        }
    }
    ListViewQ->selectionModel()->select(failed, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    if (first >= 0) {
        ListViewQ->scrollTo(shown->index(first, 0));
    }
}

ConsoleLog QueueTab::consoleLog()
{
    // Queued calls keep their order, so the log reads as the program printed it.
    QPointer<QPlainTextEdit> memo = MemoCMD;
    return [memo](const QString &text) {
        QMetaObject::invokeMethod(
            qApp,
            [memo, text] {
                if (memo) {
                    QTextCursor end(memo->document());
                    end.movePosition(QTextCursor::End);
                    end.insertText(text);
                }
            },
            Qt::QueuedConnection);
    };
}

#include "ui/queuetab.h"

#include "jobs/outputpath.h"
#include "platform/shell.h"
#include "queue/queuemodel.h"
#include "ui/icons.h"
#include "ui/slotguard.h"

#include <algorithm>
#include <cmath>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTableView>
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

QLabel *meterIcon(const QString &name, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setPixmap(Icons::get(name).pixmap(16, 16));
    return label;
}

} // namespace

QueueTab::QueueTab(QWidget *parent) : QWidget(parent), m_model(new QueueModel(this))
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
    for (int column = 0; column < int(std::size(widths)); ++column) {
        ListViewQ->setColumnWidth(column, widths[column]);
    }

    PopupMenuQ = new QMenu(ListViewQ);
    PopupMenuQ->setObjectName(QStringLiteral("PopupMenuQ"));
    OpenOutputFile1 = PopupMenuQ->addAction(QStringLiteral("Open Output File..."));
    OpenOutputFile1->setObjectName(QStringLiteral("OpenOutputFile1"));
    PopupMenuQ->setDefaultAction(OpenOutputFile1); // shown in bold
    PopupMenuQ->addSeparator();
    Delete1 = PopupMenuQ->addAction(Icons::get(QStringLiteral("delete32")), QStringLiteral("Remove from List"));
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
    Label19 = new QLabel(QStringLiteral("CPU"), bar);
    Label19->setObjectName(QStringLiteral("Label19"));
    Label19->setToolTip(QStringLiteral("CPU"));
    Label19->setMinimumWidth(40);
    Label17 = new QLabel(QStringLiteral("RAM"), bar);
    Label17->setObjectName(QStringLiteral("Label17"));
    Label17->setToolTip(QStringLiteral("RAM"));
    Label17->setMinimumWidth(40);
    row->addWidget(meterIcon(QStringLiteral("cpu"), bar));
    row->addWidget(Label19);
    row->addSpacing(12);
    row->addWidget(meterIcon(QStringLiteral("ram"), bar));
    row->addWidget(Label17);
    row->addStretch();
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
        if (!path.isEmpty() && QFileInfo(path).isFile()) {
            Shell::openUrl(QUrl::fromLocalFile(path));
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

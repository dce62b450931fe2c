// Report-list look and behaviour, the small drawn icons of the list buttons, and the error box.
#include "ui/reportlist.h"

#include "config/error.h"
#include "ui/dialogs.h"

#include <QApplication>
#include <QHeaderView>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// Qt's tree view draws no grid, so each cell draws its own right and bottom edge.
class GridLineDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        painter->save();
        painter->setPen(option.palette.color(QPalette::Midlight));
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
        painter->restore();
    }
};

// A press below the last row clears the selection, which Qt's single-selection views do not do.
class EmptyAreaDeselector final : public QObject
{
public:
    explicit EmptyAreaDeselector(QTreeWidget *list) : QObject(list), m_list(list) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress) {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            if (!m_list->indexAt(mouse->position().toPoint()).isValid()) {
                m_list->clearSelection();
            }
        }
        return false;
    }

private:
    QTreeWidget *m_list;
};

void drawIcon(QPainter &p, ReportList::IconKind kind)
{
    using ReportList::IconKind;
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(0x2f, 0x5d, 0x9e);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    QPainterPath path;
    switch (kind) {
    case IconKind::Up:
    case IconKind::Top:
        path.moveTo(16, 6);
        path.lineTo(27, 20);
        path.lineTo(5, 20);
        path.closeSubpath();
        p.drawPath(path);
        if (kind == IconKind::Top) {
            p.drawRect(5, 2, 22, 3);
        }
        p.drawRect(12, 20, 8, 9);
        break;
    case IconKind::Down:
    case IconKind::Bottom:
        path.moveTo(16, 26);
        path.lineTo(27, 12);
        path.lineTo(5, 12);
        path.closeSubpath();
        p.drawPath(path);
        if (kind == IconKind::Bottom) {
            p.drawRect(5, 27, 22, 3);
        }
        p.drawRect(12, 3, 8, 9);
        break;
    case IconKind::Refresh: {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(ink, 3.5, Qt::SolidLine, Qt::FlatCap));
        p.drawArc(QRectF(6, 6, 20, 20), 90 * 16, 270 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        path.moveTo(14, 1);
        path.lineTo(22, 8);
        path.lineTo(14, 14);
        path.closeSubpath();
        p.drawPath(path);
        break;
    }
    case IconKind::Edit:
        p.translate(16, 16);
        p.rotate(45);
        p.drawRect(QRectF(-3.5, -13, 7, 19));
        path.moveTo(-3.5, 8);
        path.lineTo(3.5, 8);
        path.lineTo(0, 14);
        path.closeSubpath();
        p.drawPath(path);
        break;
    }
}

} // namespace

namespace ReportList {

void setUp(QTreeWidget *list, const QStringList &columns)
{
    list->setColumnCount(static_cast<int>(columns.size()));
    list->setHeaderLabels(columns);
    list->setRootIsDecorated(false);
    list->setItemsExpandable(false);
    list->setUniformRowHeights(true);
    list->setAllColumnsShowFocus(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setItemDelegate(new GridLineDelegate(list));
    list->header()->setStretchLastSection(false);
    list->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    list->viewport()->installEventFilter(new EmptyAreaDeselector(list));
}

int selectedRow(const QTreeWidget *list)
{
    const QList<QTreeWidgetItem *> selected = list->selectedItems();
    return selected.isEmpty() ? -1 : list->indexOfTopLevelItem(selected.constFirst());
}

void selectRow(QTreeWidget *list, int row)
{
    list->clearSelection();
    if (QTreeWidgetItem *item = list->topLevelItem(row)) {
        list->setCurrentItem(item);
        item->setSelected(true);
    }
}

QIcon icon(IconKind kind)
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    drawIcon(painter, kind);
    painter.end();
    return QIcon(pixmap);
}

QToolButton *iconButton(IconKind kind, const QString &objectName, const QString &hint, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setIcon(icon(kind));
    button->setToolTip(hint);
    button->setAutoRaise(false);
    return button;
}

void showError(const AppError &error)
{
    Dialogs::CaptionedMessageDlg(error.message(), Dialogs::DialogType::Error, QMessageBox::Ok, {},
                                 QApplication::applicationDisplayName());
}

} // namespace ReportList

ListClickWatcher::ListClickWatcher(QTreeWidget *list) : QObject(list), m_list(list)
{
    list->viewport()->installEventFilter(this);
}

bool ListClickWatcher::eventFilter(QObject *, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        // The view updates its selection after the filters ran; report the click once it has.
        QMetaObject::invokeMethod(this, &ListClickWatcher::clicked, Qt::QueuedConnection);
    }
    return false;
}

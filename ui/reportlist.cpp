// Report-list look and behaviour, the small icon buttons beside the lists, and the error box.
#include "ui/reportlist.h"

#include "base/error.h"
#include "ui/dialogs.h"
#include "ui/icons.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QTreeView>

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
    explicit EmptyAreaDeselector(QAbstractItemView *list) : QObject(list), m_list(list) {}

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
    QAbstractItemView *m_list;
};

} // namespace

namespace ReportList {

void setUp(QTreeView *list, QAbstractItemModel *rows)
{
    list->setModel(rows);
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
    // Tab stops only where it can show its focus: an empty list draws no focus at all.
    const auto followRows = [list, rows] {
        list->setFocusPolicy(rows->rowCount() > 0 ? Qt::StrongFocus : Qt::ClickFocus);
    };
    followRows();
    QObject::connect(rows, &QAbstractItemModel::rowsInserted, list, followRows);
    QObject::connect(rows, &QAbstractItemModel::rowsRemoved, list, followRows);
    QObject::connect(rows, &QAbstractItemModel::modelReset, list, followRows);
}

int selectedRow(const QAbstractItemView *list)
{
    const QModelIndexList selected = list->selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.constFirst().row();
}

void selectRow(QAbstractItemView *list, int row)
{
    list->clearSelection();
    const QModelIndex index = list->model()->index(row, 0);
    if (index.isValid()) {
        list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
}

void fitToLayout(QComboBox *box)
{
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(12);
}

void capList(QComboBox *box, int visibleRows)
{
    box->setMaxVisibleItems(visibleRows);
    // Styles that show a selection-only box's whole list as a menu ignore the row limit; the plain
    // list popup keeps it.
    box->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
}

void showStart(QLineEdit *field)
{
    field->setCursorPosition(0);
}

void chainTabOrder(const QList<QWidget *> &order)
{
    for (qsizetype i = 1; i < order.size(); ++i) {
        QWidget::setTabOrder(order.at(i - 1), order.at(i));
    }
}

QPushButton *textButton(const QString &text, const QString &objectName, QWidget *parent)
{
    return named(new QPushButton(text, parent), objectName);
}

QToolButton *iconButton(const QString &iconName, const QString &objectName, const QString &hint, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setIcon(Icons::get(iconName));
    button->setToolTip(hint);
    // A button that shows only a picture is named for screen readers by its hint.
    button->setAccessibleName(hint);
    button->setAutoRaise(false);
    return button;
}

void showError(const AppError &error)
{
    Dialogs::CaptionedMessageDlg(error.message(), Dialogs::DialogType::Error, QMessageBox::Ok, {},
                                 QApplication::applicationDisplayName());
}

} // namespace ReportList

ListClickWatcher::ListClickWatcher(QAbstractItemView *list) : QObject(list)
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

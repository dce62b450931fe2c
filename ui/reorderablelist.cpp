/*
 * Builds a list with a delete action, a column of text buttons and four move buttons, and turns
 * their clicks into operations on the caller's store. A handler reads the selected row, runs the
 * matching store function and then save, and emits deleted() or moved() only when both succeeded.
 * The list model is never changed here, so whoever receives the signal has to bring the rows up to
 * date. Rows and store entries must share the same indexes, because the selected row is passed to
 * the store unchanged.
 */
#include "ui/reorderablelist.h"

#include "base/error.h"
#include "base/translation.h"
#include "ui/dialogs.h"
#include "ui/reportlist.h"
#include "ui/slotguard.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QPushButton>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

using ReportList::named;

ReorderableList::ReorderableList(QAbstractItemModel *rows, const Names &names, DeleteRule deleteRule,
                                 StoreOperations store, QWidget *parent)
    : QWidget(parent), m_deleteRule(std::move(deleteRule)), m_store(std::move(store))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);

    m_list = named(new QTreeView(this), names.list);
    ReportList::setUp(m_list, rows);
    // The caption comes from the member because the parameter was already moved from in the
    // initializer list.
    m_deleteItem = named(new QAction(m_deleteRule.caption, m_list), names.deleteItem);
    m_deleteItem->setShortcut(QKeySequence::Delete); // on the list: asks first, as the button does
    // The key works only while the list itself has the focus, so pressing Delete in a text field
    // elsewhere in the window does not start a deletion.
    m_deleteItem->setShortcutContext(Qt::WidgetShortcut);
    m_list->addAction(m_deleteItem);
    // With this policy the list's own actions form its popup menu, so the one addAction() above
    // supplies both the shortcut and the menu item.
    m_list->setContextMenuPolicy(Qt::ActionsContextMenu);
    column->addWidget(m_list, 1);

    // Stays empty until addButton() fills it; its place between the list and the move buttons is
    // fixed here.
    m_buttons = new QVBoxLayout;
    column->addLayout(m_buttons);

    auto *moves = new QHBoxLayout;
    m_upButton = ReportList::iconButton(QStringLiteral("up"), QLatin1StringView(names.up), Tr("Up"), this);
    m_downButton = ReportList::iconButton(QStringLiteral("down"), QLatin1StringView(names.down), Tr("Down"), this);
    m_topButton = ReportList::iconButton(QStringLiteral("top"), QLatin1StringView(names.top), Tr("Top"), this);
    m_bottomButton =
        ReportList::iconButton(QStringLiteral("bottom"), QLatin1StringView(names.bottom), Tr("Bottom"), this);
    for (QToolButton *button : {m_upButton, m_downButton, m_topButton, m_bottomButton}) {
        moves->addWidget(button);
    }
    moves->addStretch();
    column->addLayout(moves);

    connect(m_deleteItem, &QAction::triggered, this, SlotGuard::slot(this, &ReorderableList::DeleteClick));
    connect(m_upButton, &QToolButton::clicked, this, SlotGuard::slot(this, &ReorderableList::UpClick));
    connect(m_downButton, &QToolButton::clicked, this, SlotGuard::slot(this, &ReorderableList::DownClick));
    connect(m_topButton, &QToolButton::clicked, this, SlotGuard::slot(this, &ReorderableList::TopClick));
    connect(m_bottomButton, &QToolButton::clicked, this, SlotGuard::slot(this, &ReorderableList::BottomClick));
}

QPushButton *ReorderableList::addButton(const QString &text, const char *objectName)
{
    QPushButton *button = ReportList::textButton(text, QLatin1StringView(objectName), this);
    // Tab reaches the buttons in the order they stand: after the list and the buttons above, before
    // the move buttons at the bottom.
    QWidget *above = m_buttons->count() > 0 ? m_buttons->itemAt(m_buttons->count() - 1)->widget() : m_list;
    setTabOrder(above, button);
    m_buttons->addWidget(button);
    return button;
}

QPushButton *ReorderableList::addDeleteButton(const QString &text, const char *objectName)
{
    QPushButton *button = addButton(text, objectName);
    connect(button, &QPushButton::clicked, this, SlotGuard::slot(this, &ReorderableList::DeleteClick));
    return button;
}

int ReorderableList::selectedRow() const
{
    return ReportList::selectedRow(m_list);
}

void ReorderableList::DeleteClick()
{
    const int row = selectedRow();
    if (row < 0) {
        Dialogs::ShowMessage(m_deleteRule.noSelection);
        return;
    }
    // The name is read from column 0 of the model, so the question shows the entry as the list
    // does.
    const int answer = Dialogs::askYesNo(m_deleteRule.question.arg(m_list->model()->index(row, 0).data().toString()));
    // The two rules differ for an answer that is neither Yes nor No, such as a cancelled box: it
    // keeps the entry when onlyYesDeletes is set and deletes it otherwise.
    if (m_deleteRule.onlyYesDeletes ? answer != Dialogs::mrYes : answer == Dialogs::mrNo) {
        return;
    }
    try {
        m_store.remove(row);
        m_store.save();
    } catch (const AppError &error) {
        ReportList::showError(error);
        return;
    }
    Q_EMIT deleted();
}

void ReorderableList::UpClick()
{
    const int row = selectedRow();
    if (row > 0) {
        move(row - 1, m_store.moveUp);
    }
}

void ReorderableList::DownClick()
{
    const int row = selectedRow();
    // The last row has nowhere to go: with 5 rows, row 3 moves to 4, while row 4 fails the test
    // and nothing is saved.
    if (row >= 0 && row < m_list->model()->rowCount() - 1) {
        move(row + 1, m_store.moveDown);
    }
}

void ReorderableList::TopClick()
{
    if (selectedRow() >= 0) {
        move(0, m_store.moveToTop);
    }
}

void ReorderableList::BottomClick()
{
    if (selectedRow() >= 0) {
        move(m_list->model()->rowCount() - 1, m_store.moveToBottom);
    }
}

void ReorderableList::move(int newRow, const std::function<void(int)> &operation)
{
    try {
        // The store gets the row as it is before the move; newRow is only announced afterwards, so
        // that the receiver can select the entry at its new place.
        operation(selectedRow());
        m_store.save();
    } catch (const AppError &error) {
        ReportList::showError(error);
        return;
    }
    Q_EMIT moved(newRow);
}

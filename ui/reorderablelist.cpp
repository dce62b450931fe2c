#include "ui/reorderablelist.h"

#include "base/error.h"
#include "base/translation.h"
#include "ui/dialogs.h"
#include "ui/reportlist.h"
#include "ui/slotguard.h"

#include <QAction>
#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using ReportList::named;

ReorderableList::ReorderableList(const QStringList &columns, const Names &names, DeleteRule deleteRule,
                                 StoreOperations store, QWidget *parent)
    : QWidget(parent), m_deleteRule(std::move(deleteRule)), m_store(std::move(store))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);

    list = named(new QTreeWidget(this), names.list);
    ReportList::setUp(list, columns);
    deleteItem = named(new QAction(m_deleteRule.caption, list), names.deleteItem);
    list->addAction(deleteItem);
    list->setContextMenuPolicy(Qt::ActionsContextMenu);
    column->addWidget(list, 1);

    m_buttons = new QVBoxLayout;
    column->addLayout(m_buttons);

    auto *moves = new QHBoxLayout;
    up = ReportList::iconButton(QStringLiteral("up"), QLatin1StringView(names.up), Tr("Up"), this);
    down = ReportList::iconButton(QStringLiteral("down"), QLatin1StringView(names.down), Tr("Down"), this);
    top = ReportList::iconButton(QStringLiteral("top"), QLatin1StringView(names.top), Tr("Top"), this);
    bottom = ReportList::iconButton(QStringLiteral("bottom"), QLatin1StringView(names.bottom), Tr("Bottom"), this);
    for (QToolButton *button : {up, down, top, bottom}) {
        moves->addWidget(button);
    }
    moves->addStretch();
    column->addLayout(moves);

    connect(deleteItem, &QAction::triggered, this, SlotGuard::slot(this, &ReorderableList::DeleteClick));
    connect(up, &QToolButton::clicked, this, SlotGuard::slot(this, &ReorderableList::UpClick));
    connect(down, &QToolButton::clicked, this, SlotGuard::slot(this, &ReorderableList::DownClick));
    connect(top, &QToolButton::clicked, this, SlotGuard::slot(this, &ReorderableList::TopClick));
    connect(bottom, &QToolButton::clicked, this, SlotGuard::slot(this, &ReorderableList::BottomClick));
}

QPushButton *ReorderableList::addButton(const QString &text, const char *objectName)
{
    QPushButton *button = ReportList::textButton(text, QLatin1StringView(objectName), this);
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
    return ReportList::selectedRow(list);
}

void ReorderableList::DeleteClick()
{
    const int row = selectedRow();
    if (row < 0) {
        Dialogs::ShowMessage(m_deleteRule.noSelection);
        return;
    }
    const int answer = Dialogs::askYesNo(m_deleteRule.question.arg(list->topLevelItem(row)->text(0)));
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
    if (row >= 0 && row < list->topLevelItemCount() - 1) {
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
        move(list->topLevelItemCount() - 1, m_store.moveToBottom);
    }
}

void ReorderableList::move(int newRow, const std::function<void(int)> &operation)
{
    try {
        operation(selectedRow());
        m_store.save();
    } catch (const AppError &error) {
        ReportList::showError(error);
        return;
    }
    Q_EMIT moved(newRow);
}

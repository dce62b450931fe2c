// The list side of the Models and Scheduled Tasks tabs: a report list over the tab's list model, with
// its "Delete" popup item, a column of text buttons under it, and the four buttons that move the
// selected entry. Deleting and moving run here against the tab's store; the tab then reloads its list
// model and refreshes its editor.
#pragma once

#include <functional>
#include <QString>
#include <QWidget>

class QAbstractItemModel;
class QAction;
class QPushButton;
class QToolButton;
class QTreeView;
class QVBoxLayout;

class ReorderableList final : public QWidget
{
    Q_OBJECT

public:
    // The component names of the list's parts, as each tab calls them.
    struct Names
    {
        const char *list;
        const char *deleteItem;
        const char *up;
        const char *down;
        const char *top;
        const char *bottom;
    };
    // What deleting asks: the caption of the popup item, the plain message when no row is selected,
    // the question with %1 for the entry's name, and whether only Yes deletes (otherwise any answer
    // but No does).
    struct DeleteRule
    {
        QString caption;
        QString noSelection;
        QString question;
        bool onlyYesDeletes;
    };
    // The store's operations on the entry at an index, and its save; each may throw AppError.
    struct StoreOperations
    {
        std::function<void(int)> remove;
        std::function<void(int)> moveUp;
        std::function<void(int)> moveDown;
        std::function<void(int)> moveToTop;
        std::function<void(int)> moveToBottom;
        std::function<void()> save;
    };

    // rows: the list model the list shows, one row per entry of the store, the entry's name in column 0.
    ReorderableList(QAbstractItemModel *rows, const Names &names, DeleteRule deleteRule, StoreOperations store,
                    QWidget *parent = nullptr);

    // A text button in the column under the list, in the order added.
    QPushButton *addButton(const QString &text, const char *objectName);
    // The column's delete button: it runs the same command as the popup item.
    QPushButton *addDeleteButton(const QString &text, const char *objectName);

    // The list itself.
    QTreeView *view() const { return m_list; }
    // The selected row, or -1.
    int selectedRow() const;

Q_SIGNALS:
    // The entry was deleted and the list saved.
    void deleted();
    // The selected entry was moved to newRow and the list saved.
    void moved(int newRow);

private:
    void DeleteClick();
    void UpClick();
    void DownClick();
    void TopClick();
    void BottomClick();
    void move(int newRow, const std::function<void(int)> &operation);

    // The controls; the tab gives their object names (Names).
    QTreeView *m_list;
    QAction *m_deleteItem;
    QToolButton *m_upButton;
    QToolButton *m_downButton;
    QToolButton *m_topButton;
    QToolButton *m_bottomButton;
    QVBoxLayout *m_buttons;
    DeleteRule m_deleteRule;
    StoreOperations m_store;
};

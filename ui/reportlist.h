// Pieces shared by the list-and-editor tabs: report-style lists, small icon buttons and error reports.
#pragma once

#include <QAnyStringView>
#include <QList>
#include <QObject>
#include <QString>

class AppError;
class QAbstractItemModel;
class QAbstractItemView;
class QComboBox;
class QLineEdit;
class QPushButton;
class QToolButton;
class QTreeView;
class QWidget;

namespace ReportList {

// A report list showing rows, a flat list model whose header data names the columns: grid lines,
// whole-row single selection, no tree decoration. A click on the empty area below the rows clears the
// selection, as in a native list view.
void setUp(QTreeView *list, QAbstractItemModel *rows);

// The selected row, or -1.
int selectedRow(const QAbstractItemView *list);
// Selects row (nothing when out of range) after clearing the selection.
void selectRow(QAbstractItemView *list, int row);

// Gives widget its component name as its object name.
template <typename Widget> Widget *named(Widget *widget, QAnyStringView objectName)
{
    widget->setObjectName(objectName);
    return widget;
}
// A drop-down box whose width the layout decides: a long item (a model name, an address) neither
// widens the window nor raises its minimum size.
void fitToLayout(QComboBox *box);

// A drop-down list of at most visibleRows rows, which scrolls beyond them, whatever the style's habit
// of showing every item at once (a long list would otherwise run off the screen).
void capList(QComboBox *box, int visibleRows);
// Shows the start of a field's text: a long name or path is read from its beginning.
void showStart(QLineEdit *field);
// Tab goes through the widgets in this order (a page as it reads); hidden ones are passed by.
void chainTabOrder(const QList<QWidget *> &order);

QPushButton *textButton(const QString &text, const QString &objectName, QWidget *parent);
// A button showing only the picture of that name (resources/icons), with hint as its tooltip.
QToolButton *iconButton(const QString &iconName, const QString &objectName, const QString &hint, QWidget *parent);

// The platform's standard error box for an error that escaped a handler (write failures and the like).
void showError(const AppError &error);

} // namespace ReportList

// Reports every finished mouse click inside a list, on a row or not, after the list updated its selection.
class ListClickWatcher final : public QObject
{
    Q_OBJECT

public:
    explicit ListClickWatcher(QAbstractItemView *list);

Q_SIGNALS:
    void clicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

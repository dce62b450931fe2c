/*
 * Keeps an ordered list of inputs whose only copy is the rows' own texts, so inputs() reads the
 * rows back and nothing has to be held in step with them. The Add dialog and a drop both end in
 * addInputs, which appends, while setInputs replaces the whole list. A change made through these
 * methods or the Remove button ends in one inputsChanged, sent after the rows are final. The focus
 * handlers only ask for a repaint, and paintEvent then decides by hasFocus whether to draw the
 * frame.
 */
#include "ui/inputlist.h"

#include "base/translation.h"
#include "ui/dialogs.h"
#include "ui/filefilters.h"
#include "ui/slotguard.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QPen>
#include <QPushButton>
#include <QUrl>

namespace {

// The local files among dropped data, in the order they came.
QStringList droppedFiles(const QMimeData *data)
{
    // Data that is missing or carries no URLs gives an empty list, which the drag and drop
    // handlers take as a refusal. In a mixed drop, web addresses are skipped: two files with a web
    // address between them give two paths.
    QStringList files;
    if (data == nullptr || !data->hasUrls()) {
        return files;
    }
    for (const QUrl &url : data->urls()) {
        if (url.isLocalFile()) {
            files.append(url.toLocalFile());
        }
    }
    return files;
}

} // namespace

// Both buttons are children of parent, not of the list, so the owner of the form can lay them out
// beside it.
InputList::InputList(const QString &objectName, QWidget *parent)
    : QListWidget(parent), m_addButton(new QPushButton(Tr("Add..."), parent)),
      m_removeButton(new QPushButton(Tr("Remove"), parent))
{
    setObjectName(objectName);
    setAccessibleName(Tr("Further inputs"));
    setToolTip(Tr("Further images, audio or PDF files sent after the first input, in this order; drop files here"));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The viewport takes the drop: a list whose viewport refuses it lets the drag through to the list
    // itself, which hands drops on to its viewport and so would never see one.
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(true);
    // Three lines high: most prompts have no further input or a few, and the window must still fit.
    setMaximumHeight(fontMetrics().lineSpacing() * 3 + 2 * frameWidth() + 4);
    m_addButton->setObjectName(objectName + QStringLiteral("Add"));
    m_addButton->setAccessibleName(Tr("Add an input"));
    m_removeButton->setObjectName(objectName + QStringLiteral("Remove"));
    m_removeButton->setAccessibleName(Tr("Remove the selected inputs"));
    connect(m_addButton, &QPushButton::clicked, this, SlotGuard::slot(this, &InputList::addClicked));
    connect(m_removeButton, &QPushButton::clicked, this, SlotGuard::slot(this, &InputList::removeClicked));
}

QStringList InputList::inputs() const
{
    QStringList all;
    for (int i = 0; i < count(); ++i) {
        all.append(item(i)->text());
    }
    return all;
}

void InputList::setInputs(const QStringList &inputs)
{
    // The signal goes out even when the new list equals the old one, so a directly connected
    // handler that calls setInputs again would recurse.
    clear();
    addItems(inputs);
    Q_EMIT inputsChanged();
}

void InputList::addInputs(const QStringList &paths)
{
    if (paths.isEmpty()) {
        return;
    }
    addItems(paths);
    Q_EMIT inputsChanged();
}

void InputList::addClicked()
{
    const QString path = Dialogs::getOpenFileName(this, FileFilters::InputFilter, FileFilters::InputDefaultSuffix);
    if (!path.isEmpty()) {
        addInputs({path});
    }
}

void InputList::removeClicked()
{
    const QList<QListWidgetItem *> chosen = selectedItems();
    if (chosen.isEmpty()) {
        return;
    }
    // Deleting an item also takes its row out of the widget. The loop runs over a separate list of
    // pointers, so the shrinking rows do not disturb it.
    for (QListWidgetItem *gone : chosen) {
        delete gone;
    }
    Q_EMIT inputsChanged();
}

void InputList::paintEvent(QPaintEvent *event)
{
    QListWidget::paintEvent(event);
    if (hasFocus()) {
        QPainter painter(viewport());
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1));
        // A one-pixel pen draws the right and bottom edges just outside the rectangle's size, so a
        // viewport 100 wide needs a rectangle 99 wide to keep its right edge visible.
        painter.drawRect(viewport()->rect().adjusted(0, 0, -1, -1));
    }
}

void InputList::focusInEvent(QFocusEvent *event)
{
    QListWidget::focusInEvent(event);
    viewport()->update();
}

void InputList::focusOutEvent(QFocusEvent *event)
{
    QListWidget::focusOutEvent(event);
    viewport()->update();
}

void InputList::dragEnterEvent(QDragEnterEvent *event)
{
    if (!droppedFiles(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void InputList::dragMoveEvent(QDragMoveEvent *event)
{
    // Repeated for each move, because the base class would otherwise judge the drag by its own
    // item formats.
    if (!droppedFiles(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void InputList::dropEvent(QDropEvent *event)
{
    const QStringList files = droppedFiles(event->mimeData());
    if (files.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // The base class's drop is not called, as it would try to insert rows from the data itself.
    // The guard keeps an error from an inputsChanged handler inside this event.
    SlotGuard::guarded([this, &files] { addInputs(files); });
}

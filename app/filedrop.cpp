// Files dropped anywhere on the main window: on the Home tab the last one becomes the prompt's file
// marker; on other tabs a drop changes nothing. A list of inputs takes the files dropped on it.
#include "app/appform.h"
#include "ui/hometab.h"
#include "ui/inputlist.h"
#include "ui/slotguard.h"

#include <algorithm>
#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTabWidget>

namespace {

// Longer names are cut, as the original drop buffer of 256 characters did.
constexpr qsizetype MaxDroppedName = 255;

// Only files count; dragged web links go on to whatever lies under them (the web view, an edit box).
bool carriesFiles(const QMimeData *mime)
{
    if (!mime || !mime->hasUrls()) {
        return false;
    }
    const QList<QUrl> urls = mime->urls();
    return std::any_of(urls.cbegin(), urls.cend(), [](const QUrl &url) { return url.isLocalFile(); });
}

} // namespace

void TAppForm::EnableFileDrop()
{
    setAcceptDrops(true);
    // Child editors would take a dropped file's address as text; the window takes every file drop itself.
    qApp->installEventFilter(this);
}

bool TAppForm::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop) {
        return QMainWindow::eventFilter(watched, event);
    }
    const auto *widget = qobject_cast<QWidget *>(watched);
    auto *drop = static_cast<QDropEvent *>(event);
    if (!widget || widget->window() != this || !carriesFiles(drop->mimeData())) {
        return QMainWindow::eventFilter(watched, event);
    }
    // A list of inputs takes the files dropped on it as inputs of its own.
    for (const QWidget *inside = widget; inside != nullptr; inside = inside->parentWidget()) {
        if (qobject_cast<const InputList *>(inside) != nullptr) {
            return QMainWindow::eventFilter(watched, event);
        }
    }
    drop->setDropAction(Qt::CopyAction);
    drop->accept();
    if (type == QEvent::Drop) {
        const QList<QUrl> urls = drop->mimeData()->urls();
        SlotGuard::guarded([&] { WMDropFiles(urls); });
    }
    return true;
}

void TAppForm::WMDropFiles(const QList<QUrl> &urls)
{
    for (const QUrl &url : urls) {
        if (!url.isLocalFile()) {
            continue;
        }
        const QString name = QDir::toNativeSeparators(url.toLocalFile()).left(MaxDroppedName);
        if (PageControl1->currentWidget() == homeTab) {
            homeTab->setPrompt(QStringLiteral("[FILE=") + name + QLatin1Char(']'));
        }
    }
}

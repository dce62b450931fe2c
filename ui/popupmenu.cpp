/*
 * Opens a menu under its button and remembers which pair closed last and when, so that the click
 * that closed a menu does not reopen it.
 */
#include "ui/popupmenu.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QMenu>
#include <QPointer>

namespace {

struct LastPopup
{
    QPointer<QAbstractButton> button;
    QPointer<QMenu> menu;
    QElapsedTimer closed;
};

LastPopup &last()
{
    static LastPopup l;
    return l;
}

} // namespace

void PopupBelowButton(QAbstractButton *button, QMenu *menu)
{
    LastPopup &l = last();
    if (l.button == button && l.menu == menu && l.closed.isValid() && l.closed.elapsed() < 100) {
        l = {};
        return;
    }
    // Connected anew for each opening; single-shot keeps these connections from piling up.
    QObject::connect(
        menu, &QMenu::aboutToHide, button,
        [button, menu] {
            LastPopup &closed = last();
            closed.button = button;
            closed.menu = menu;
            closed.closed.start();
        },
        Qt::SingleShotConnection);
    menu->popup(button->mapToGlobal(QPoint(0, button->height())));
}

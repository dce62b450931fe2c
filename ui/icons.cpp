#include "ui/icons.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>

namespace Icons {
namespace {

// Emptied while the application object goes away, so that no picture outlives the GUI it draws with.
QHash<QString, QIcon> &cache()
{
    static QHash<QString, QIcon> *icons = [] {
        qAddPostRoutine([] { cache().clear(); });
        return new QHash<QString, QIcon>;
    }();
    return *icons;
}

} // namespace

QIcon get(const QString &name)
{
    // Each picture is read and parsed once: lists such as the queue ask for their status pictures
    // at every repaint. Icons live on the user-interface thread only, so the cache needs no lock.
    QHash<QString, QIcon> &icons = cache();
    const auto found = icons.constFind(name);
    if (found != icons.cend()) {
        return *found;
    }
    const QString path = QStringLiteral(":/icons/%1.svg").arg(name);
    const QIcon icon = QFile::exists(path) ? QIcon(path) : QIcon();
    icons.insert(name, icon);
    return icon;
}

QIcon appIcon()
{
    return QIcon(QStringLiteral(":/promptwright.svg"));
}

} // namespace Icons

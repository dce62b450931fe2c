#include "ui/icons.h"

#include <QFile>

namespace Icons {

QIcon get(const QString &name)
{
    const QString path = QStringLiteral(":/icons/%1.svg").arg(name);
    return QFile::exists(path) ? QIcon(path) : QIcon();
}

QIcon appIcon()
{
    return QIcon(QStringLiteral(":/promptwright.svg"));
}

} // namespace Icons

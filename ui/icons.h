// The program's own pictures, drawn for it and compiled in (resources/icons).
#pragma once

#include <QIcon>
#include <QString>

namespace Icons {

// The picture of that name (the file name without ".svg"), or a null icon when there is none.
QIcon get(const QString &name);
QIcon appIcon();

} // namespace Icons

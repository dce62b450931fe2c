// The program's own pictures, drawn for it and compiled in (resources/icons).
#pragma once

#include <QIcon>
#include <QString>

namespace Icons {

// The picture of that name (the file name without ".svg"), or a null icon when there is none. Under a
// dark palette its dark inks are drawn lighter, so that it stays visible.
QIcon get(const QString &name);
// Whether the application's palette has a dark window colour.
bool darkPalette();
QIcon appIcon();

} // namespace Icons

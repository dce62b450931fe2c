// Free file names: a path, or the first numbered variant beside it that no file has yet.
#pragma once

#include <QString>

// path itself when no file exists under it; otherwise folder + base name + " (n)" + extension for the
// first n = 2, 3, ... that is free. The extension is the part from the last dot of the file name.
QString UniqueFileName(const QString &path);

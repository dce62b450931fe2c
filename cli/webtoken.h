// The key to the web view of "serve": a random 256-bit value, written as 64 hexadecimal digits in the
// data folder's web-token file (owner only, replaced atomically, never through a link), made on first
// use. Whoever can read the data folder can read it; nobody else can reach the pages.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace cli::web {

QString tokenFile(const QString &dataFolder); // dataFolder + "web-token"

// The folder's token; a new one is made and written when there is none. Throws AppError when the file
// is a link or no regular file, holds no token, or cannot be written.
QByteArray loadOrCreateToken(const QString &dataFolder);
// A new token in place of the old one (which no longer opens anything). Throws AppError.
QByteArray replaceToken(const QString &dataFolder);

// Compares in a time that does not depend on where the two differ.
bool sameToken(QByteArrayView given, QByteArrayView expected);

} // namespace cli::web

// Reading an answer's bytes as text by the charset its Content-Type names.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// The charset parameter of a Content-Type value, unquoted; empty when none is named.
QByteArray charsetOf(QByteArrayView contentType);

// The bytes as UTF-8, decoded from the charset that contentType names (UTF-8 when none is named).
// Malformed sequences become U+FFFD. Throws AppError for a charset the platform does not know.
QByteArray answerAsUtf8(const QByteArray &bytes, QByteArrayView contentType);

// Sending the feedback form to the maker's receiver, and the check of the e-mail address given with it.
#pragma once

#include <QList>
#include <QString>
#include <utility>

using FormFields = QList<std::pair<QString, QString>>;

// POSTs the fields as an HTML form (names and values percent-encoded from UTF-8) and returns the
// answer's body. An https address is sent with "Connection: close" and the UTF-8 charset named, and
// its answer is taken whatever its status; any other address without extra headers, and a status
// outside 200-299 raises. Time-outs: 3 s to connect, 3 s of silence while waiting. Raises AppError
// on any transport failure.
QString PostForm(const QString &address, const FormFields &fields);

// The form body: name=value pairs joined by "&".
QByteArray formBody(const FormFields &fields);

// Whether the whole text is an e-mail address by the receiver's rule.
bool IsValidEmail(const QString &text);

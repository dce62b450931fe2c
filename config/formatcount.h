// Counts as the user reads them: the locale's thousands separators, no decimals.
#pragma once

#include <QLocale>
#include <QString>

// 1234567 gives "1,234,567" under an English locale and "1.234.567" under a German one.
QString FormatCount(qint64 count, const QLocale &locale = QLocale::system());

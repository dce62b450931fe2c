#include "config/formatcount.h"

QString FormatCount(qint64 count, const QLocale &locale)
{
    // The C locale leaves groups out by default; counts are always grouped.
    QLocale grouped = locale;
    grouped.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    return grouped.toString(count);
}

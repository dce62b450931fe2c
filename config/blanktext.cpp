#include "config/blanktext.h"

#include <algorithm>

namespace {

bool blank(QChar c)
{
    return c.unicode() <= 32;
}

} // namespace

QString trimControls(QString text)
{
    qsizetype end = text.size();
    while (end > 0 && blank(text.at(end - 1))) {
        --end;
    }
    qsizetype begin = 0;
    while (begin < end && blank(text.at(begin))) {
        ++begin;
    }
    // In place: cutting the end only shortens the text, and cutting the front moves its start.
    text.truncate(end);
    text.remove(0, begin);
    return text;
}

bool isBlankText(QStringView text)
{
    return std::all_of(text.cbegin(), text.cend(), blank);
}

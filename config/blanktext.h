// The program's one rule for blank text, shared by the answer reader, the editors' checks and the
// Home tab: blanks and control characters (code 32 or less) are blank; every other character,
// no-break and ideographic spaces included, belongs to the text.
#pragma once

#include <QString>
#include <QStringView>

// Removes every leading and trailing character of code 32 or less.
QString trimControls(QString text);

// True when text holds nothing but characters of code 32 or less (an empty text included).
bool isBlankText(QStringView text);

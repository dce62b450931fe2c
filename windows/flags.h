// The small national flags of the language window, chosen by a language's name as listed.
#pragma once

#include <QIcon>
#include <QString>

// The image name for a list item's text ("German" gives "de"); "xx" for a name without its own flag.
QString flagImageName(const QString &languageName);
// The picture of that image name (resources/flags).
QIcon flagIcon(const QString &imageName);
// The language's name as its speakers write it ("German" gives "Deutsch", "Turkish" "Türkçe"); a name
// not in the table stays as it is.
QString nativeLanguageName(const QString &languageName);

/*
 * Reduces an output box's text to its bare path and words a warning unless that is empty, absolute
 * or under "~/".
 */
#include "ui/outputpathcheck.h"

#include "base/translation.h"
#include "config/blanktext.h"

#include <QDir>

namespace OutputPathCheck {

QString relativePathWarning(const QString &boxText)
{
    QString path = trimControls(boxText);
    // Strips repeated signs too: "!+out.txt" is judged as "out.txt" and draws the warning.
    while (path.startsWith(QLatin1Char('!')) || path.startsWith(QLatin1Char('+'))) {
        path.remove(0, 1);
    }
    if (path.isEmpty() || QDir::isAbsolutePath(path) || path.startsWith(QLatin1StringView("~/"))) {
        return {};
    }
    return QString::fromUtf8(TrNoop("The output file \"%1\" is not a full path. Enter the whole path of the file, "
                                    "starting with \"/\"."))
        .arg(path);
}

} // namespace OutputPathCheck

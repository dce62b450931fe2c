/*
 * Builds the search list from the path strings alone, without checking that any of the files
 * exists.
 */
#include "platform/moduleplaces.h"

#include <QDir>

QStringList moduleCandidates(const QString &programFolder, const QString &fileName, const ModulePlaces &places)
{
    const QDir programDir(programFolder);
    QStringList candidates;
    const QString buildFolder = QDir::cleanPath(places.buildFolder);
    const QString folder = QDir::cleanPath(programDir.absolutePath());
    // The added slash keeps /src/build2 from counting as inside /src/build.
    if (folder == buildFolder || folder.startsWith(buildFolder + QLatin1Char('/'))) {
        candidates.append(buildFolder + QLatin1Char('/') + fileName);
    }
    candidates.append(programDir.filePath(fileName));
    candidates.append(QDir::cleanPath(programDir.filePath(places.fromProgramFolder + QLatin1Char('/') + fileName)));
    candidates.append(places.installFolder + QLatin1Char('/') + fileName);
    // A program in the build folder itself gives the same path twice; the first stays.
    candidates.removeDuplicates();
    return candidates;
}

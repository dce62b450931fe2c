// The choice between portable use beside the program and the per-user data folder.
#include "config/datafolder.h"

#include "base/atomicfile.h"
#include "base/error.h"
#include "base/regularfile.h"
#include "platform/userdata.h"

#include <QTemporaryFile>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QString withSeparator(const QString &folder)
{
    const QString clean = QDir::cleanPath(folder);
    return clean.endsWith(QLatin1Char('/')) ? clean : clean + QLatin1Char('/');
}

} // namespace

bool IsFolderWritable(const QString &folder)
{
    // A name of this probe's own, made exclusively: the probe of another program starting at the same
    // moment (or one left behind) is never taken for a folder that cannot be written.
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral("chk.XXXXXX.tmp")));
    return probe.open(); // removed as the object goes
}

void RequireUsableDataFiles(const QString &dataFolder)
{
    for (const char *name :
         {"settings.ini", "models.json", "tasks.json", "runs.jsonl", "taskstate.json", "history.txt"}) {
        const QString path = dataFolder + QLatin1StringView(name);
        if (isSpecialFile(path)) {
            throw AppError(QStringLiteral("Cannot read %1: %2").arg(path, notRegularFileRefusal()));
        }
    }
}

QString ChooseDataFolder(const QString &programFolder, const QString &companyName, const QString &productName)
{
    if (IsFolderWritable(programFolder)) {
        return withSeparator(programFolder);
    }
    const QString company = roamingDataFolder() + QLatin1Char('/') + companyName;
    const QString folder = company + QLatin1Char('/') + productName;
    // The folders hold the API keys and the address history: the levels made here are the user's
    // alone. A failure shows up later, when a data file cannot be written.
    for (const QString &level : {company, folder}) {
        if (!QFileInfo::exists(level) && QDir().mkpath(level)) {
            QFile::setPermissions(level, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
    }
    return withSeparator(folder);
}

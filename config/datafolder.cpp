// The choice between portable use beside the program and the per-user data folder.
#include "config/datafolder.h"

#include "platform/userdata.h"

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
    // Exclusive creation: an existing chk.tmp, even one of another user, answers no.
    QFile probe(QDir(folder).filePath(QStringLiteral("chk.tmp")));
    if (!probe.open(QIODevice::ReadWrite | QIODevice::NewOnly)) {
        return false;
    }
    probe.close();
    probe.remove();
    return true;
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

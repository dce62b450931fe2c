/*
 * Keeps a small JSON file with one object per task name under "tasks". Reading takes no lock and
 * yields empty strings for whatever is absent. Updating reads the whole file, merges the change
 * into one task's object and writes everything back, all while holding the folder lock.
 */
#include "jobs/taskstate.h"

#include "base/atomicfile.h"
#include "base/error.h"
#include "platform/folderlock.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// A missing file, malformed JSON or a "tasks" value of another type all end as an empty object.
QJsonObject readAll(const QString &file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QJsonDocument::fromJson(in.readAll()).object().value(QStringLiteral("tasks")).toObject();
}

} // namespace

QString taskStateFile(const QString &dataFolder)
{
    return dataFolder + QStringLiteral("taskstate.json");
}

TaskState readTaskState(const QString &dataFolder, const QString &task)
{
    const QJsonObject entry = readAll(taskStateFile(dataFolder)).value(task).toObject();
    return {entry.value(QStringLiteral("sourceHash")).toString(), entry.value(QStringLiteral("lastAnswerFile")).toString()};
}

void updateTaskState(const QString &dataFolder, const QString &task, const TaskState &change)
{
    // Must be taken before the read: otherwise two processes could start from the same contents
    // and the later write would drop the earlier one's change.
    const FolderLock lock(dataFolder);
    const QString file = taskStateFile(dataFolder);
    QJsonObject tasks = readAll(file);
    QJsonObject entry = tasks.value(task).toObject();
    // An empty member means "leave as stored", so a caller can update one value without knowing
    // the other; a stored value cannot be cleared this way.
    if (!change.sourceHash.isEmpty()) {
        entry.insert(QStringLiteral("sourceHash"), change.sourceHash);
    }
    if (!change.lastAnswerFile.isEmpty()) {
        entry.insert(QStringLiteral("lastAnswerFile"), change.lastAnswerFile);
    }
    tasks.insert(task, entry);
    const QByteArray bytes = QJsonDocument(QJsonObject{{QStringLiteral("tasks"), tasks}}).toJson();
    AtomicWriteOptions options;
    options.permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    QString reason;
    if (!writeFileAtomically(file, bytes, options, &reason)) {
        throw AppError(QStringLiteral("Cannot create file \"%1\". %2").arg(file, reason));
    }
}

QString sourceHash(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

/*
 * Keeps a small record for each task in one JSON file, read afresh on every call with nothing
 * cached. Reading takes no lock and gives an empty state for whatever is missing or damaged.
 * Updating locks the folder, reads the file again, merges the new fields into that task's entry
 * and replaces the whole file, so the entries it could read for other tasks are carried over.
 */
#include "jobs/taskstate.h"

#include "base/atomicfile.h"
#include "base/error.h"
#include "config/datafile.h"
#include "platform/datafolderlock.h"

#include <optional>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The tasks' entries; nullopt when the file is there but holds no such list (cut short, in another
// encoding, damaged), so that it is kept as a copy before anything replaces it.
std::optional<QJsonObject> readAll(const QString &file)
{
    const std::optional<QByteArray> bytes = datafile::read(file);
    // A missing file is normal before the first update and counts as an empty list; one that
    // exists but could not be read gives nullopt.
    if (!bytes) {
        return QFileInfo::exists(file) ? std::nullopt : std::optional<QJsonObject>(QJsonObject());
    }
    if (bytes->trimmed().isEmpty()) {
        return QJsonObject(); // nothing in it worth keeping
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(*bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    const QJsonValue tasks = document.object().value(QStringLiteral("tasks"));
    // An object without "tasks" counts as empty, but {"tasks": []} gives nullopt, because entries
    // are looked up by name.
    if (!tasks.isObject() && !tasks.isUndefined()) {
        return std::nullopt;
    }
    return tasks.toObject();
}

} // namespace

QString taskStateFile(const QString &dataFolder)
{
    // Plain concatenation, so dataFolder must already end with its separator.
    return dataFolder + QStringLiteral("taskstate.json");
}

TaskState readTaskState(const QString &dataFolder, const QString &task)
{
    const QJsonObject entry = readAll(taskStateFile(dataFolder)).value_or(QJsonObject()).value(task).toObject();
    return {entry.value(QStringLiteral("sourceHash")).toString(), entry.value(QStringLiteral("lastAnswerFile")).toString()};
}

void updateTaskState(const QString &dataFolder, const QString &task, const TaskState &change)
{
    // Held until the function returns or throws, so the read, the merge and the replacement are
    // one turn.
    const DataFolderLock lock(dataFolder);
    const QString file = taskStateFile(dataFolder);
    std::optional<QJsonObject> known = readAll(file);
    if (!known) {
        datafile::preserve(file); // kept as taskstate.json.unreadable, as the other data files are
    }
    QJsonObject tasks = known.value_or(QJsonObject());
    // Starting from the stored entry keeps a field that change leaves empty; an empty field
    // therefore cannot clear a stored one.
    QJsonObject entry = tasks.value(task).toObject();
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
    // 64 hex digits even for an empty text, so a real hash is never mistaken for the empty "none
    // known".
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

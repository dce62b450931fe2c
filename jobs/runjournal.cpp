/*
 * Writes a ready-made "Interrupted" line for a run at its start, so that a later process only has
 * to copy it. begin stores the owner's process token and that line in one entry file, end deletes
 * the file, and recoverInterrupted moves the lines of dead owners to runs.jsonl. The folder path
 * is joined by plain concatenation, so dataFolder must end with a separator.
 */
#include "jobs/runjournal.h"

#include "base/atomicfile.h"
#include "base/error.h"
#include "platform/appendfile.h"
#include "platform/datafolderlock.h"
#include "platform/processtoken.h"

#include <atomic>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace RunJournal {

namespace {

QString journalFolder(const QString &dataFolder)
{
    return dataFolder + QStringLiteral("running/");
}

} // namespace

QString begin(const QString &dataFolder, const RunRecord &record)
{
    // Tells apart the runs of one process; being atomic, it gives two threads that begin at once
    // different names.
    static std::atomic<qint64> counter = 0;
    const QString folder = journalFolder(dataFolder);
    const QString token = currentProcessToken();
    QString entry = folder + QString(token).replace(QLatin1Char(':'), QLatin1Char('-')) + QLatin1Char('-') +
                    QString::number(++counter) + QStringLiteral(".json");
    // The line the run would leave if it were never heard of again, and whose process it belongs to.
    RunRecord interrupted = record;
    interrupted.status = RunStatus::Interrupted;
    interrupted.error = QStringLiteral("The program running it ended before the run did");
    const QByteArray bytes = token.toUtf8() + '\n' + runRecordLine(interrupted);
    QString error = QStringLiteral("Cannot create the folder");
    // When mkpath fails the write is not tried, and the text preset in error is what the warning
    // shows.
    if (!QDir().mkpath(folder) || !writeFileAtomically(entry, bytes, {}, &error)) {
        qWarning("The run could not be noted in %s: %s", qUtf8Printable(folder), qUtf8Printable(error));
        return {};
    }
    return entry;
}

void end(const QString &entry)
{
    if (!entry.isEmpty()) {
        QFile::remove(entry);
    }
}

int recoverInterrupted(const QString &dataFolder)
{
    const QDir folder(journalFolder(dataFolder));
    if (!folder.exists()) {
        return 0;
    }
    // Taken before the listing and held until the return, so a second program lists the folder
    // only after the entries recorded here are gone.
    const DataFolderLock lock(dataFolder);
    int recorded = 0;
    for (const QString &name : folder.entryList({QStringLiteral("*.json")}, QDir::Files)) {
        const QString entry = folder.filePath(name);
        QFile file(entry);
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QByteArray bytes = file.readAll();
        file.close();
        const qsizetype newline = bytes.indexOf('\n');
        // Without a complete first line there is no owner to check, so such an entry stays where
        // it is.
        if (newline < 0 || processTokenAlive(QString::fromUtf8(bytes.left(newline)))) {
            continue;
        }
        QByteArray line = bytes.mid(newline + 1);
        if (!line.endsWith('\n')) {
            line += '\n';
        }
        if (!QJsonDocument::fromJson(line).isObject()) {
            QFile::remove(entry); // cut short as it was written: nothing to record
            continue;
        }
        QString error;
        if (!appendWhole(dataFolder + QStringLiteral("runs.jsonl"), line, &error)) {
            qWarning("runs.jsonl could not be written: %s", qUtf8Printable(error));
            continue;
        }
        // Removed only after the line is appended: a failed append keeps the entry for the next
        // start.
        QFile::remove(entry);
        ++recorded;
    }
    return recorded;
}

} // namespace RunJournal

/*
 * Keeps a small entry file for a run in progress, so that a run cut off with its program still
 * gets its line in runs.jsonl. An entry holds the owner's process token, a ready-made record line
 * and, at times, a JSON object of facts, each on its own line. begin creates it, note and replace
 * bring it up to date, and recordLine appends the real line and ends the entry unless another
 * attempt is waiting. At a later start recoverInterrupted turns the entries of dead processes into
 * lines and removes them.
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
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace RunJournal {

namespace {

const QString FinalKey = QStringLiteral("final");         // the run's own line, being appended
const QString ThenKey = QStringLiteral("then");           // and the line of the attempt it waits for
const QString ReservedKey = QStringLiteral("reserved");   // an output name made empty for the answer
const QString ReplacingKey = QStringLiteral("replacing"); // an output being replaced whole
// Recovery searches a stored line for this very text to extend it, so the text written by
// interruptedLine and the one looked for must stay the same.
const QString InterruptedError = QStringLiteral("The program running it ended before the run did");

// The folder names are joined as they are, so dataFolder must end with a slash: "/data/" gives
// "/data/running/".
QString journalFolder(const QString &dataFolder)
{
    return dataFolder + QStringLiteral("running/");
}

// The line is made while the run is still alive and already says that it was interrupted, so
// recovery can append it without knowing anything else about the run.
QByteArray interruptedLine(const RunRecord &record)
{
    RunRecord interrupted = record;
    interrupted.status = RunStatus::Interrupted;
    interrupted.error = InterruptedError;
    interrupted.elapsedMs = 0;
    return runRecordLine(interrupted);
}

// Nothing is put between line and the facts, so line must bring its own LF; otherwise the facts
// would not be the third line, where recovery looks for them.
bool writeEntry(const QString &entry, const QByteArray &line, const QJsonObject &facts, QString *error)
{
    QByteArray bytes = currentProcessToken().toUtf8() + '\n' + line;
    if (!facts.isEmpty()) {
        bytes += QJsonDocument(facts).toJson(QJsonDocument::Compact) + '\n';
    }
    return writeFileAtomically(entry, bytes, {}, error);
}

// A failure is only logged, so trouble with the journal does not stop the run. An empty entry,
// which begin returns when it failed, is passed over.
void rewrite(const QString &entry, const QByteArray &line, const QJsonObject &facts)
{
    QString error;
    if (!entry.isEmpty() && !writeEntry(entry, line, facts, &error)) {
        qWarning("The run's note %s could not be brought up to date: %s", qUtf8Printable(entry),
                 qUtf8Printable(error));
    }
}

// The temporary files the atomic writer makes beside path ("name.XXXXXX").
QStringList temporariesOf(const QString &path)
{
    const QFileInfo target(path);
    // The wildcard below takes any six characters after the dot; this pattern keeps only letters
    // and digits, so "a.txt.x1Y2z3" passes and "a.txt.x1-2z3" does not.
    const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(target.fileName()) + QStringLiteral("\\.[A-Za-z0-9]{6}")));
    QStringList found;
    const QDir folder = target.dir();
    for (const QString &name : folder.entryList({target.fileName() + QStringLiteral(".??????")},
                                                QDir::Files | QDir::Hidden | QDir::System)) {
        if (pattern.match(name).hasMatch() && !QFileInfo(folder.filePath(name)).isSymLink()) {
            found.append(folder.filePath(name));
        }
    }
    return found;
}

// A text as a JSON string literal, quotes included.
QByteArray jsonString(const QString &text)
{
    // The text is wrapped in an array because a JSON document is written from an array or an
    // object; the first and last bytes cut off afterwards are the brackets.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

// Whether runs.jsonl holds line as one of its lines.
bool holdsLine(const QByteArray &runs, const QByteArray &line)
{
    // A match must begin at the start of the file or right after an LF, so the same bytes in the
    // middle of another line do not count.
    return runs.startsWith(line) || runs.contains('\n' + line);
}

} // namespace

QString begin(const QString &dataFolder, const RunRecord &record)
{
    static std::atomic<qint64> counter = 0;
    const QString folder = journalFolder(dataFolder);
    // The token tells processes apart and the counter tells the runs of one process apart. A colon
    // is not allowed in Windows file names, hence the dash.
    QString entry = folder + currentProcessToken().replace(QLatin1Char(':'), QLatin1Char('-')) + QLatin1Char('-') +
                    QString::number(++counter) + QStringLiteral(".json");
    QString error = QStringLiteral("Cannot create the folder");
    if (!QDir().mkpath(folder) || !writeEntry(entry, interruptedLine(record), {}, &error)) {
        qWarning("The run could not be noted in %s: %s", qUtf8Printable(folder), qUtf8Printable(error));
        return {};
    }
    return entry;
}

// Each call writes the whole entry anew, so facts from an earlier call are gone unless given
// again. Once output.written is set, the reserved and replacing names are left out, and recovery
// then leaves the output's files alone.
void note(const QString &entry, const RunRecord &interrupted, const OutputNote &output)
{
    RunRecord record = interrupted;
    QJsonObject facts;
    if (!output.written.isEmpty()) {
        record.output = output.written;
    } else {
        record.output.clear(); // an output not yet written is no output of the run
        if (!output.reserved.isEmpty()) {
            facts.insert(ReservedKey, output.reserved);
        }
        if (!output.replacing.isEmpty()) {
            facts.insert(ReplacingKey, output.replacing);
        }
    }
    rewrite(entry, interruptedLine(record), facts);
}

// The line goes into the entry before it goes into runs.jsonl. If the program ends between the two
// steps, or during the append, recovery finds the line under FinalKey and adds it only if
// runs.jsonl lacks it.
bool recordLine(const QString &dataFolder, const QString &entry, const QByteArray &line,
                const std::optional<RunRecord> &waiting, QString *error)
{
    if (!entry.isEmpty()) {
        QJsonObject facts{{FinalKey, QString::fromUtf8(line)}};
        if (waiting) {
            RunRecord next = *waiting;
            next.output.clear();
            facts.insert(ThenKey, QString::fromUtf8(interruptedLine(next)));
        }
        rewrite(entry, line, facts);
    }
    const bool appended = appendWhole(dataFolder + QStringLiteral("runs.jsonl"), line, error);
    if (entry.isEmpty()) {
        return appended;
    }
    // The run goes on with another attempt, so its entry stays and now holds the interrupted line
    // of that attempt, without an output and without the finished attempt's facts.
    if (waiting) {
        RunRecord next = *waiting;
        next.output.clear();
        rewrite(entry, interruptedLine(next), {});
    } else if (appended) {
        end(entry);
    }
    // A line that could not be appended stays in the entry: the next start records it.
    return appended;
}

void end(const QString &entry)
{
    if (!entry.isEmpty()) {
        QFile::remove(entry);
    }
}

// Unlike note, this keeps the record's own status and error, so recovery would append the record
// just as given.
void replace(const QString &entry, const RunRecord &record)
{
    rewrite(entry, runRecordLine(record), {});
}

int recoverInterrupted(const QString &dataFolder)
{
    const QDir folder(journalFolder(dataFolder));
    if (!folder.exists()) {
        return 0;
    }
    // Held until the function returns, so the check of runs.jsonl, the appends and the removal of
    // entries all happen under one lock.
    const DataFolderLock lock(dataFolder);
    const QString runsFile = dataFolder + QStringLiteral("runs.jsonl");
    std::optional<QByteArray> runs; // read once, when a run may have recorded itself already
    int recorded = 0;
    for (const QString &name : folder.entryList({QStringLiteral("*.json")}, QDir::Files)) {
        const QString entry = folder.filePath(name);
        QFile file(entry);
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QList<QByteArray> parts = file.readAll().split('\n');
        file.close();
        // An entry of a process still alive belongs to a run that may be going on and is left
        // alone. "token\nline\n" splits into three parts, the last one empty, which gives an empty
        // facts object below.
        if (parts.size() < 2 || processTokenAlive(QString::fromUtf8(parts[0]))) {
            continue;
        }
        const QJsonObject facts = QJsonDocument::fromJson(parts.value(2)).object();
        QList<QByteArray> lines;
        if (facts.contains(FinalKey)) {
            // The run was appending its own line when its program ended: recorded once, whether or not
            // the line made it.
            const QByteArray final = facts.value(FinalKey).toString().toUtf8();
            if (!runs) {
                QFile read(runsFile);
                runs = read.open(QIODevice::ReadOnly) ? read.readAll() : QByteArray();
            }
            if (!holdsLine(*runs, final)) {
                lines.append(final);
            }
            // The program ended before the entry was moved on to the next attempt, so that attempt
            // gets its interrupted line too, after the finished one.
            if (facts.contains(ThenKey)) {
                lines.append(facts.value(ThenKey).toString().toUtf8());
            }
        } else {
            QByteArray line = parts[1] + '\n';
            if (!QJsonDocument::fromJson(line).isObject()) {
                QFile::remove(entry); // cut short as it was written: nothing to record
                continue;
            }
            if (const QString reserved = facts.value(ReservedKey).toString(); !reserved.isEmpty()) {
                // A name taken for an answer that never arrived in it, and the copy being written into it.
                for (const QString &temporary : temporariesOf(reserved)) {
                    QFile::remove(temporary);
                }
                const QFileInfo info(reserved);
                // Only an empty regular file is removed; once anything has been written into the
                // reserved name, it is kept.
                if (info.isFile() && !info.isSymLink() && info.size() == 0) {
                    QFile::remove(reserved);
                }
            }
            if (const QString replacing = facts.value(ReplacingKey).toString(); !replacing.isEmpty()) {
                // Here the temporary files are kept and named in the record's error, unlike those
                // of a reserved name. The swap is made in the finished JSON text, so the rest of
                // the line stays byte for byte the same.
                if (const QStringList left = temporariesOf(replacing); !left.isEmpty()) {
                    const QString said = InterruptedError + QStringLiteral("; an unfinished copy of its output may be in ") +
                                         left.join(QStringLiteral(", "));
                    line.replace(jsonString(InterruptedError), jsonString(said));
                }
            }
            lines.append(line);
        }
        bool written = true;
        for (const QByteArray &line : lines) {
            QString error;
            if (!line.isEmpty() && !appendWhole(runsFile, line.endsWith('\n') ? line : line + '\n', &error)) {
                qWarning("runs.jsonl could not be written: %s", qUtf8Printable(error));
                written = false;
                break;
            }
        }
        // The entry stays for the next start. If its final line was appended and the following one
        // failed, holdsLine finds the first then, and only the second is tried again.
        if (!written) {
            continue;
        }
        QFile::remove(entry);
        // Entries are counted, not lines: one that gave two lines adds 1, and one whose final line
        // was already in runs.jsonl, with no attempt waiting, adds 0.
        recorded += int(!lines.isEmpty());
    }
    return recorded;
}

} // namespace RunJournal

/*
 * Carries unfinished queue entries from one session to the next as a JSON array in the data
 * folder. keepWaitingRows adds to the rows already in the file, and takeWaitingRows turns them
 * back into entries and removes the file. Each does its reading and changing under the folder
 * lock. rowObject and rowOf are two halves of one format, so a field added to one needs its
 * counterpart in the other.
 */
#include "queue/waitingrows.h"

#include "base/error.h"
#include "config/datafile.h"
#include "config/json.h"
#include "platform/datafolderlock.h"

#include <QFile>

namespace {

QString fileIn(const QString &dataFolder)
{
    // Joined without a separator, so dataFolder has to end with one.
    return dataFolder + QLatin1StringView(WaitingRowsFile);
}

json::Value rowObject(const QueueEntry &entry)
{
    json::Value object = json::Value::object();
    object.insert(QStringLiteral("model"), json::Value::string(entry.Model));
    object.insert(QStringLiteral("prompt"), json::Value::string(entry.Prompt));
    object.insert(QStringLiteral("inputImageAudio"), json::Value::string(entry.InputImageAudio));
    object.insert(QStringLiteral("outputFile"), json::Value::string(entry.OutputFile));
    object.insert(QStringLiteral("origin"), json::Value::string(entry.Origin));
    object.insert(QStringLiteral("task"), json::Value::string(entry.TaskName));
    object.insert(QStringLiteral("system"), json::Value::string(entry.System));
    // Schema and moreInputs are written only when they hold something; rowOf accepts a row without
    // them.
    if (!entry.Schema.isEmpty()) {
        object.insert(QStringLiteral("schema"), json::Value::string(entry.Schema));
    }
    if (!entry.MoreInputs.isEmpty()) {
        json::Value inputs = json::Value::array();
        for (const QString &input : entry.MoreInputs) {
            inputs.append(json::Value::string(input));
        }
        object.insert(QStringLiteral("moreInputs"), std::move(inputs));
    }
    object.insert(QStringLiteral("onlyWhenChanged"), json::Value::boolean(entry.OnlyWhenChanged));
    json::Value fallback = json::Value::array();
    for (const QString &model : entry.Fallback) {
        fallback.append(json::Value::string(model));
    }
    object.insert(QStringLiteral("fallback"), std::move(fallback));
    return object;
}

std::optional<QueueEntry> rowOf(const json::Value &object)
{
    QueueEntry entry;
    // Model, prompt and outputFile are required: a row lacking one of them gives no entry. The
    // results of the reads further down are ignored, which makes those fields optional.
    if (!object.isObject() || !datafile::readText(object, u"model", entry.Model) ||
        !datafile::readText(object, u"prompt", entry.Prompt) ||
        !datafile::readText(object, u"outputFile", entry.OutputFile)) {
        return std::nullopt;
    }
    datafile::readText(object, u"inputImageAudio", entry.InputImageAudio);
    datafile::readText(object, u"origin", entry.Origin);
    datafile::readText(object, u"task", entry.TaskName);
    datafile::readText(object, u"system", entry.System);
    datafile::readText(object, u"schema", entry.Schema);
    if (const json::Value *more = object.member(u"moreInputs"); more != nullptr && more->isArray()) {
        for (const json::Value &input : more->elements()) {
            if (input.isString()) {
                entry.MoreInputs.append(input.text());
            }
        }
    }
    if (const json::Value *only = object.member(u"onlyWhenChanged")) {
        // Only a JSON true switches this on; a string or number counts as false. Without the
        // member, the default of QueueEntry stays.
        entry.OnlyWhenChanged = only->type() == json::Value::Type::True;
    }
    if (const json::Value *fallback = object.member(u"fallback")) {
        for (const json::Value &model : fallback->elements()) {
            if (model.isString()) {
                entry.Fallback.append(model.text());
            }
        }
    }
    // A row without an origin is taken as one queued in the window.
    if (entry.Origin.isEmpty()) {
        entry.Origin = QStringLiteral("window");
    }
    return entry;
}

// The file's rows; nullopt when it is there but not a list.
std::optional<QList<json::Value>> readRows(const QString &path)
{
    const std::optional<QByteArray> bytes = datafile::read(path);
    if (!bytes) {
        // Nothing to read counts as an empty list, unlike the nullopt below, on which both callers
        // preserve the file.
        return QList<json::Value>{};
    }
    const std::optional<json::Value> doc = json::parse(QByteArrayView(*bytes));
    if (!doc || !doc->isArray()) {
        return std::nullopt;
    }
    QList<json::Value> rows;
    for (const json::Value &element : doc->elements()) {
        rows.append(element);
    }
    return rows;
}

} // namespace

void keepWaitingRows(const QString &dataFolder, const QList<QueueEntry> &entries)
{
    json::Value list = json::Value::array();
    int kept = 0;
    const QString path = fileIn(dataFolder);
    // Held until the function returns, so reading, appending and writing are one step. Otherwise
    // two programs could read the same rows, and the later write would drop what the other had
    // added.
    const std::unique_ptr<DataFolderLock> lock = datafile::lockFolderOf(path);
    std::optional<QList<json::Value>> earlier = readRows(path);
    if (!earlier) {
        // Has to come before the write below, which replaces the content that could not be read.
        datafile::preserve(path);
        earlier.emplace();
    }
    for (const json::Value &row : std::as_const(*earlier)) {
        // Earlier rows are copied as JSON without passing through rowOf, so members this code does
        // not know are kept. They stay ahead of the new rows.
        list.append(row);
    }
    for (const QueueEntry &entry : entries) {
        // The status itself is not stored: a row that was Retrying comes back with the status and
        // attempt defaults of a new QueueEntry.
        if (entry.Status == RunStatus::Waiting || entry.Status == RunStatus::Retrying) {
            list.append(rowObject(entry));
            ++kept;
        }
    }
    // Counts the new rows only; with none to add, the file needs no rewriting.
    if (kept > 0) {
        datafile::write(path, list, true); // prompts are the user's own
    }
}

QList<QueueEntry> takeWaitingRows(const QString &dataFolder)
{
    const QString path = fileIn(dataFolder);
    // Spares taking the lock when no rows were left. Should the file vanish between this test and
    // the lock, readRows gives an empty list.
    if (!QFile::exists(path)) {
        return {};
    }
    const std::unique_ptr<DataFolderLock> lock = datafile::lockFolderOf(path);
    const std::optional<QList<json::Value>> rows = readRows(path);
    QList<QueueEntry> entries;
    if (!rows) {
        datafile::preserve(path);
    } else {
        for (const json::Value &row : *rows) {
            if (const std::optional<QueueEntry> entry = rowOf(row)) {
                entries.append(*entry);
            }
        }
    }
    // Done while the lock is still held: rows that another program added between the read and the
    // removal would be deleted unread.
    QFile::remove(path);
    return entries;
}

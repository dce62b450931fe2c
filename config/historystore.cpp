/*
 * Keeps one row for each run in an SQLite file, history.db, and reads the rows back as lists,
 * single entries, cost sums and JSON. The connection opens on first use: every method that reads
 * or writes rows goes through open, which creates, upgrades or replaces the file as needed and
 * returns at once when it is already open. Writing goes through record, which inserts the row and
 * applies the limits in one transaction; reading goes through select or a query of its own.
 * Failures travel as AppError, with the SQLite code left beside them in lastFailure, so that open
 * and record can tell a damaged file, which is set aside and replaced, from a failure that leaves
 * the file alone.
 */
#include "config/historystore.h"

#include "base/error.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonValue>
#include <QVariant>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Opening a store not made yet may wait for another process creating it or importing runs.jsonl.
constexpr int OpenWaitMs = 10000;
// 2: the runs' cost.
constexpr int SchemaVersion = 2;

// select reads these by position, 0 for runs.id to 14 for cost, so a change of order or number
// here must be made there too. The names without "runs." must not be columns of runs_text as well,
// or they would be ambiguous in the search join.
const char *const Columns = "runs.id, start, origin, task, model, status, elapsedMs, inputTokens, outputTokens, "
                            "output, error, note, attempt, input, cost";

// A null handle is what sqlite3_open_v2 leaves when it cannot even allocate the connection, so
// there is no message to ask for.
QString sqliteMessage(sqlite3 *db)
{
    return db != nullptr ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
}

// Extended codes carry the primary code in their low byte, and open turns them on.
// SQLITE_CORRUPT_VTAB, for one, is 267, and 267 & 0xff is 11, SQLITE_CORRUPT.
bool damaged(int code)
{
    const int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// The search table's own failures that no later run can get past either: its shadow tables (where
// SQLite's page checks did not already call it corrupt) hold what its module cannot read.
bool searchTableDamaged(int code, const QString &message)
{
    // SQLITE_ERROR also stands for plain mistakes in the SQL, so the code alone proves nothing;
    // the message text has to name the search table's failure before the store is given up.
    return (code & 0xff) == SQLITE_ERROR &&
           (message.contains(QLatin1String("vtable constructor failed: runs_text")) ||
            message.contains(QLatin1String("invalid fts5 file format")));
}

// SQLite's code of the last failure thrown on this thread, as it was then: the rollback that follows
// resets the connection's own.
thread_local int lastFailure = SQLITE_OK;

// Failures that open and record must classify have to be thrown through here. An AppError thrown
// directly would leave lastFailure as it was.
[[noreturn]] void throwFailure(const AppError &error, int code)
{
    lastFailure = code;
    throw error;
}

// A statement that finalizes itself.
class Statement
{
public:
    // When preparing fails, SQLite leaves m_statement null, so nothing leaks although the
    // destructor does not run for an object whose constructor threw.
    Statement(sqlite3 *db, const QString &sql) : m_db(db)
    {
        const QByteArray text = sql.toUtf8();
        m_code = sqlite3_prepare_v2(db, text.constData(), int(text.size()), &m_statement, nullptr);
        if (m_code != SQLITE_OK) {
            throwFailure(AppError(QStringLiteral("The answer history cannot be read: %1").arg(sqliteMessage(db))),
                         sqlite3_extended_errcode(db));
        }
    }
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    // Numbers keep their type and everything else goes in as text. In Qt 6 a QVariant holding a
    // null QString is not itself null, so a missing string is stored as '' and satisfies the NOT
    // NULL columns; only an empty QVariant() becomes NULL.
    void bind(int index, const QVariant &value)
    {
        if (value.isNull()) {
            sqlite3_bind_null(m_statement, index);
        } else if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int) {
            sqlite3_bind_int64(m_statement, index, value.toLongLong());
        } else if (value.typeId() == QMetaType::Double) {
            sqlite3_bind_double(m_statement, index, value.toDouble());
        } else {
            const QByteArray text = value.toString().toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the bytes at once, since the local array is gone
            // before the statement runs.
            sqlite3_bind_text(m_statement, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        }
    }
    // SQLite counts parameters from 1 and the list counts from 0. The values must stand in the
    // order of the question marks in the SQL.
    void bindAll(const QList<QVariant> &values)
    {
        for (int i = 0; i < values.size(); ++i) {
            bind(i + 1, values.at(i));
        }
    }
    // True for a row, false at the end; throws on an error.
    bool step()
    {
        m_code = sqlite3_step(m_statement);
        if (m_code == SQLITE_ROW) {
            return true;
        }
        if (m_code == SQLITE_DONE) {
            return false;
        }
        throwFailure(AppError(QStringLiteral("The answer history cannot be used: %1").arg(sqliteMessage(m_db))),
                     m_code);
    }
    // Makes a statement that has run ready for new values; SQLite refuses to bind to one that has
    // been stepped and not reset. importRunsJsonl relies on this to use one prepared insert for
    // the whole file.
    void reset()
    {
        sqlite3_reset(m_statement);
        sqlite3_clear_bindings(m_statement);
    }
    int code() const { return m_code; }
    // A NULL column reads as 0 here, so a column where "unknown" differs from 0 needs
    // optionalInteger.
    qint64 integer(int column) const { return sqlite3_column_int64(m_statement, column); }
    bool isNull(int column) const { return sqlite3_column_type(m_statement, column) == SQLITE_NULL; }
    QString text(int column) const
    {
        // The text is fetched before its length on purpose: sqlite3_column_text may convert the
        // value, and sqlite3_column_bytes then gives the size of the UTF-8 form.
        const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
        return bytes == nullptr ? QString() : QString::fromUtf8(bytes, sqlite3_column_bytes(m_statement, column));
    }
    std::optional<QString> optionalText(int column) const
    {
        return isNull(column) ? std::nullopt : std::optional<QString>(text(column));
    }
    std::optional<qint64> optionalInteger(int column) const
    {
        return isNull(column) ? std::nullopt : std::optional<qint64>(integer(column));
    }
    double real(int column) const { return sqlite3_column_double(m_statement, column); }
    std::optional<double> optionalReal(int column) const
    {
        return isNull(column) ? std::nullopt : std::optional<double>(real(column));
    }

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_statement = nullptr;
    int m_code = SQLITE_OK;
};

// Runs SQL without results; the SQLite code, with the message in *message when it failed.
int execute(sqlite3 *db, const char *sql, QString *message = nullptr)
{
    char *error = nullptr;
    const int code = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    if (code != SQLITE_OK && message != nullptr) {
        *message = error != nullptr ? QString::fromUtf8(error) : sqliteMessage(db);
    }
    // The message from sqlite3_exec belongs to the caller; freeing a null pointer does nothing, so
    // success needs no separate path.
    sqlite3_free(error);
    return code;
}

void executeOrThrow(sqlite3 *db, const char *sql)
{
    QString message;
    if (const int code = execute(db, sql, &message); code != SQLITE_OK) {
        throwFailure(AppError(QStringLiteral("The answer history cannot be written: %1").arg(message)), code);
    }
}

// Whether the store's tables are there (its schema version is set); reading it only takes a read lock.
bool schemaMade(sqlite3 *db, int *code, QString *message)
{
    // Uses the plain C calls instead of Statement because open wants a code and a message here,
    // not an exception.
    sqlite3_stmt *statement = nullptr;
    *code = sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &statement, nullptr);
    bool made = false;
    if (*code == SQLITE_OK) {
        const int step = sqlite3_step(statement);
        if (step == SQLITE_ROW) {
            // A new file has user_version 0 and a store without the cost column has 1, so both
            // count as not made.
            made = sqlite3_column_int(statement, 0) >= SchemaVersion;
        } else if (step != SQLITE_DONE) {
            *code = step;
        }
    }
    if (*code != SQLITE_OK) {
        *message = sqliteMessage(db);
    }
    sqlite3_finalize(statement);
    return made;
}

// What stands at a path without following a link: 0 nothing, 1 a regular file, -1 anything else.
int pathKind(const QString &path)
{
    struct stat info
    {
    };
    // Any failure of lstat counts as nothing there, not just a missing file.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        return 0;
    }
    return S_ISREG(info.st_mode) ? 1 : -1;
}

QVariant textOrNull(const std::optional<QString> &text)
{
    return text ? QVariant(*text) : QVariant();
}

QVariant countOrNull(const std::optional<qint64> &count)
{
    return count ? QVariant(*count) : QVariant();
}

// Text that is not an ISO date gives an invalid QDateTime, which importRunsJsonl tests for to skip
// the line.
QDateTime parseStart(const QString &text)
{
    return QDateTime::fromString(text, Qt::ISODate).toLocalTime();
}

QString startText(const QDateTime &start)
{
    // As runs.jsonl writes it: to the second, with the offset ("+01:00").
    const QDateTime local = start.toLocalTime();
    const int offset = local.offsetFromUtc();
    // The sign is taken off first so that division and remainder are both positive. An offset of
    // -12600 seconds gives 210 minutes, then 210 / 60 = 3 and 210 % 60 = 30, written as "-03:30".
    const int minutes = (offset < 0 ? -offset : offset) / 60;
    return local.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")) + QLatin1Char(offset < 0 ? '-' : '+') +
           QStringLiteral("%1:%2").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

// Transactions roll back unless committed.
class Transaction
{
public:
    // If BEGIN fails this throws and the destructor does not run, so no ROLLBACK is sent for a
    // transaction that was not started.
    Transaction(sqlite3 *db, const char *begin) : m_db(db) { executeOrThrow(db, begin); }
    ~Transaction()
    {
        // Also reached when COMMIT itself failed, as m_done is set only after it. The result of
        // the rollback is dropped, because a destructor running during an exception must not
        // throw.
        if (!m_done) {
            execute(m_db, "ROLLBACK");
        }
    }
    void commit()
    {
        executeOrThrow(m_db, "COMMIT");
        m_done = true;
    }

private:
    sqlite3 *m_db;
    bool m_done = false;
};

} // namespace

HistoryStore::HistoryStore(QString dataFolder) : m_dataFolder(std::move(dataFolder)) {}

HistoryStore::~HistoryStore()
{
    close();
}

QString HistoryStore::fileName(const QString &dataFolder)
{
    return dataFolder + QStringLiteral("history.db");
}

// Setting m_db to null is what lets the next open start afresh. Statements should be gone by now:
// close_v2 keeps the connection alive in the background until the last one is finalized.
void HistoryStore::close()
{
    if (m_db != nullptr) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

// Checks the paths, makes the file if it is missing, opens it, sets up a new store and has
// createSchema finish the tables. Returns false with the cause in *reason, which may be null, and
// leaves m_db null in that case. Calling it again after a failure tries everything anew.
bool HistoryStore::open(QString *reason)
{
    if (m_db != nullptr) {
        return true;
    }
    const QString path = fileName(m_dataFolder);
    const auto refuse = [reason](const QString &why) {
        if (reason != nullptr) {
            *reason = why;
        }
        return false;
    };
    // The two journal files are checked as well, since SQLite opens them by name beside the store.
    for (const QString &file : {path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm")}) {
        if (pathKind(file) < 0) {
            return refuse(QStringLiteral("The answer history is not kept: \"%1\" is a link or not a regular file")
                              .arg(file));
        }
    }
    const QByteArray encoded = QFile::encodeName(path);
    if (pathKind(path) == 0) {
        // Made here, so that it is readable by its owner alone from its first moment; SQLite gives its
        // journal files the same rights.
        const int fd = ::open(encoded.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        // EEXIST means another process made the file between the check and this call; that file is
        // used like any other. An empty file is a valid empty database to SQLite.
        if (fd < 0 && errno != EEXIST) {
            return refuse(QStringLiteral("The answer history cannot be created in \"%1\": %2")
                              .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        }
        if (fd >= 0) {
            ::close(fd);
        }
    } else {
        ::chmod(encoded.constData(), 0600);
    }
    // The second try is only for the new store that keepAside puts in place of a damaged one.
    for (int tries = 0; tries < 2; ++tries) {
        // There is no create flag, so the file must exist already, made with owner-only rights
        // above or in keepAside. NOMUTEX leaves out SQLite's own locking: one connection must not
        // be used by two threads at the same time.
        const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX;
        int code = sqlite3_open_v2(encoded.constData(), &m_db, flags, nullptr);
        QString message;
        if (code == SQLITE_OK) {
            sqlite3_extended_result_codes(m_db, 1);
            // A store that another program holds locked is given up after the usual wait, not the
            // longer one for a store being made (createSchema), so every later use waits no longer.
            sqlite3_busy_timeout(m_db, m_busyWaitMs);
            // The write-ahead log is folded back every 4 MB and kept no larger, so that it adds little to
            // the store's size on disk.
            code = execute(m_db, "PRAGMA synchronous=NORMAL; PRAGMA wal_autocheckpoint=256; "
                                 "PRAGMA journal_size_limit=4194304", &message);
            // The code is tested twice because schemaMade writes to it: a false answer may mean a
            // new store or a failed read, and only the first may be set up.
            if (code == SQLITE_OK && !schemaMade(m_db, &code, &message) && code == SQLITE_OK) {
                // A new store, before its first table: pages that hold several answers of a few KB
                // each (a 4 KB page holds one and wastes half), rows dropped by the bounds giving their
                // space back; the journal mode stays with the file.
                code = execute(m_db, "PRAGMA page_size=16384", &message);
                if (code == SQLITE_OK) {
                    code = execute(m_db, "PRAGMA auto_vacuum=INCREMENTAL", &message);
                }
                // The journal mode comes last, as the page size can no longer be changed once the
                // file is in WAL mode.
                if (code == SQLITE_OK) {
                    code = execute(m_db, "PRAGMA journal_mode=WAL", &message);
                }
            }
        } else {
            message = sqliteMessage(m_db);
        }
        if (code == SQLITE_OK) {
            // Cleared first so that a code left by an earlier failure on this thread is not taken
            // for the cause of this one.
            lastFailure = SQLITE_OK;
            try {
                createSchema();
            } catch (const AppError &error) {
                code = lastFailure;
                message = error.message();
                // An error that did not pass through throwFailure leaves no code; without this,
                // the failed setup would be taken for success below.
                if (code == SQLITE_OK) {
                    code = SQLITE_ERROR;
                }
            }
        }
        if (code == SQLITE_OK) {
            // createSchema may have raised the wait to OpenWaitMs; later uses go back to the usual
            // one.
            sqlite3_busy_timeout(m_db, m_busyWaitMs);
            return true;
        }
        // Even a failed sqlite3_open_v2 usually leaves a handle that has to be closed. It also has
        // to go before the file is renamed and before the next try overwrites m_db.
        close();
        // Only damage leads to a new store, and only once. A locked file or a full disk is
        // reported and the store stays where it is.
        if (!damaged(code) || tries > 0) {
            return refuse(QStringLiteral("The answer history cannot be used: %1").arg(message));
        }
        if (!keepAside(message)) {
            return refuse(QStringLiteral("The answer history cannot be used: %1").arg(message));
        }
    }
    return false;
}

bool HistoryStore::keepAside(const QString &message)
{
    // Damaged: kept aside for whoever wants to look at it, and a new store starts.
    const QString path = fileName(m_dataFolder);
    const QString aside = path + QStringLiteral(".unreadable");
    // QFile::rename does not overwrite, so an earlier copy has to go first; at most one damaged
    // store is kept under this name.
    QFile::remove(aside);
    if (!QFile::rename(path, aside)) {
        return false;
    }
    // A write-ahead log left behind belongs to the old file and must not be met by the new one.
    QFile::remove(path + QStringLiteral("-wal"));
    QFile::remove(path + QStringLiteral("-shm"));
    qWarning("The answer history was unreadable (%s); it is kept as %s and a new one starts",
             qUtf8Printable(message), qUtf8Printable(aside));
    // Needed because the next try in open does not ask SQLite to create the file. A failure is not
    // reported here; the open that follows meets it.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
    }
    return true;
}

// Brings the store to SchemaVersion, whether it is new or of version 1. The version is first read
// without a write lock, so that an ordinary start does not queue behind other writers.
void HistoryStore::createSchema()
{
    {
        // The statement stops at its first row, which leaves its read open; the block finalizes it
        // before the write lock is asked for.
        Statement version(m_db, QStringLiteral("PRAGMA user_version"));
        if (version.step() && version.integer(0) >= SchemaVersion) {
            return;
        }
    }
    // One process creates the tables and imports runs.jsonl; the others wait and find them made.
    sqlite3_busy_timeout(m_db, OpenWaitMs);
    Transaction transaction(m_db, "BEGIN IMMEDIATE");
    qint64 current = 0;
    {
        // Read again under the lock, because another process may have finished the work during the
        // wait. The early return then rolls back a transaction that has changed nothing.
        Statement version(m_db, QStringLiteral("PRAGMA user_version"));
        current = version.step() ? version.integer(0) : 0;
        if (current >= SchemaVersion) {
            return;
        }
    }
    if (current >= 1) {
        // A store of the first version keeps its rows and gains the column; older programs leave it empty.
        executeOrThrow(m_db, "ALTER TABLE runs ADD COLUMN cost REAL");
        executeOrThrow(m_db, QStringLiteral("PRAGMA user_version=%1").arg(SchemaVersion).toUtf8().constData());
        transaction.commit();
        return;
    }
    // In prompt, system, answer and source NULL means the text was not kept, which differs from
    // ''. runs_text stores only the index and takes the texts from runs, so the triggers must keep
    // the two in step: the drop trigger hands back exactly the old values, under the same
    // condition as the add trigger. There is no trigger for updates, so code that changes prompt
    // or answer in place would need one. AUTOINCREMENT keeps the ids of deleted rows from being
    // given out again.
    executeOrThrow(m_db,
                   "CREATE TABLE IF NOT EXISTS runs("
                   "id INTEGER PRIMARY KEY AUTOINCREMENT, start TEXT NOT NULL, startUtc INTEGER NOT NULL, "
                   "origin TEXT NOT NULL DEFAULT '', task TEXT NOT NULL DEFAULT '', model TEXT NOT NULL DEFAULT '', "
                   "status TEXT NOT NULL DEFAULT '', elapsedMs INTEGER NOT NULL DEFAULT 0, inputTokens INTEGER, "
                   "outputTokens INTEGER, output TEXT NOT NULL DEFAULT '', error TEXT NOT NULL DEFAULT '', "
                   "note TEXT NOT NULL DEFAULT '', attempt INTEGER NOT NULL DEFAULT 1, "
                   "input TEXT NOT NULL DEFAULT '', prompt TEXT, system TEXT, answer TEXT, source TEXT, "
                   "imported INTEGER NOT NULL DEFAULT 0, cost REAL);"
                   "CREATE INDEX IF NOT EXISTS runs_task ON runs(task, id);"
                   "CREATE INDEX IF NOT EXISTS runs_model ON runs(model);"
                   "CREATE INDEX IF NOT EXISTS runs_start ON runs(startUtc);"
                   "CREATE VIRTUAL TABLE IF NOT EXISTS runs_text USING fts5(prompt, answer, content='runs', "
                   "content_rowid='id', tokenize='unicode61 remove_diacritics 2', detail=none, prefix='2 3');"
                   "CREATE TRIGGER IF NOT EXISTS runs_text_add AFTER INSERT ON runs "
                   "WHEN new.prompt IS NOT NULL OR new.answer IS NOT NULL BEGIN "
                   "INSERT INTO runs_text(rowid, prompt, answer) VALUES (new.id, new.prompt, new.answer); END;"
                   "CREATE TRIGGER IF NOT EXISTS runs_text_drop AFTER DELETE ON runs "
                   "WHEN old.prompt IS NOT NULL OR old.answer IS NOT NULL BEGIN "
                   "INSERT INTO runs_text(runs_text, rowid, prompt, answer) "
                   "VALUES ('delete', old.id, old.prompt, old.answer); END;");
    // Runs before the version is set and in the same transaction: a failure undoes the rows too,
    // and the next open imports again from the start without doubling any. A store made by
    // keepAside is new as well, so it gets the runs.jsonl rows back.
    importRunsJsonl();
    executeOrThrow(m_db, QStringLiteral("PRAGMA user_version=%1").arg(SchemaVersion).toUtf8().constData());
    transaction.commit();
}

// Copies runs.jsonl line by line into the new store, marking the rows imported = 1. Prompt and
// answer stay NULL, so these rows do not enter the search index. Must run inside createSchema's
// transaction.
void HistoryStore::importRunsJsonl()
{
    const QString path = m_dataFolder + QStringLiteral("runs.jsonl");
    // A link, a FIFO or a device is not opened at all; reading a FIFO could wait without end.
    if (pathKind(path) != 1) {
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return; // the history starts empty; runs.jsonl stays as it is
    }
    Statement insert(m_db, QStringLiteral("INSERT INTO runs(start, startUtc, origin, task, model, status, elapsedMs, "
                                          "inputTokens, outputTokens, output, error, note, attempt, cost, imported) "
                                          "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,1)"));
    while (!file.atEnd()) {
        const QByteArray line = file.readLine();
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        const QDateTime start = parseStart(object.value(QLatin1StringView("start")).toString());
        if (object.isEmpty() || !start.isValid()) {
            continue; // a line cut short or not the program's
        }
        // A count that is missing or not a number becomes NULL, so that "not known" stays apart
        // from 0 tokens.
        const auto count = [&object](const char *key) {
            const QJsonValue value = object.value(QLatin1StringView(key));
            return value.isDouble() ? QVariant(qint64(value.toDouble())) : QVariant();
        };
        const auto text = [&object](const char *key) { return object.value(QLatin1StringView(key)).toString(); };
        // The order follows the column list of the insert. A missing text becomes '', a missing
        // elapsedMs 0 and a missing attempt 1.
        insert.bindAll({startText(start), start.toSecsSinceEpoch(), text("origin"), text("task"), text("model"),
                        text("status"), qint64(object.value(QLatin1StringView("elapsedMs")).toDouble()),
                        count("inputTokens"), count("outputTokens"), text("output"), text("error"), text("note"),
                        qint64(object.value(QLatin1StringView("attempt")).toInt(1)),
                        object.value(QLatin1StringView("cost")).isDouble()
                            ? QVariant(object.value(QLatin1StringView("cost")).toDouble())
                            : QVariant()});
        insert.step();
        insert.reset();
    }
}

// The public way in, with one new start allowed if the store proves damaged.
qint64 HistoryStore::record(const HistoryEntry &entry, const HistoryLimits &limits)
{
    return record(entry, limits, true);
}

// Returns the id of the new row. Replacing an imported line, inserting and pruning happen in one
// transaction, so other processes see all of it or none. Throws AppError when the store cannot be
// opened or written.
qint64 HistoryStore::record(const HistoryEntry &entry, const HistoryLimits &limits, bool retryAfterDamage)
{
    QString reason;
    if (!open(&reason)) {
        throw AppError(reason);
    }
    // With keepText off the row still records the run, but its prompt, system, answer and source
    // are NULL, and the trigger then leaves it out of the search index.
    const auto kept = [&limits](const std::optional<QString> &text) {
        return limits.keepText ? textOrNull(text) : QVariant();
    };
    const QDateTime start = entry.start.isValid() ? entry.start : QDateTime::currentDateTime();
    const QString startString = startText(start);
    lastFailure = SQLITE_OK;
    try {
        // IMMEDIATE takes the write lock at the start, so a wait for another process happens here
        // and not halfway through the work.
        Transaction transaction(m_db, "BEGIN IMMEDIATE");
        {
            // A line imported from runs.jsonl while this run was ending is this run: its row replaces it.
            // Only one, and only from an import made after every row recorded so far (so after this run's
            // line was written): other runs of the same model that started in that second are rows of
            // their own.
            Statement imported(m_db, QStringLiteral("DELETE FROM runs WHERE id = (SELECT max(id) FROM runs WHERE "
                                                    "imported = 1 AND startUtc = ? AND start = ? AND model = ? AND "
                                                    "status = ? AND attempt = ? AND task = ? AND id > "
                                                    "(SELECT coalesce(max(id), 0) FROM runs WHERE imported = 0))"));
            // If an import made rows 1 to 40 and nothing was recorded yet, the inner maximum is 0
            // and all 40 can match. This run then becomes row 41, and while it stands no imported
            // row has a greater id, so later runs delete nothing here.
            imported.bindAll({start.toSecsSinceEpoch(), startString, entry.model, entry.status, entry.attempt,
                              entry.task});
            imported.step();
        }
        qint64 id = 0;
        {
            Statement insert(m_db,
                             QStringLiteral("INSERT INTO runs(start, startUtc, origin, task, model, status, elapsedMs, "
                                            "inputTokens, outputTokens, output, error, note, attempt, input, prompt, "
                                            "system, answer, source, cost) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
            insert.bindAll({startString, start.toSecsSinceEpoch(), entry.origin, entry.task, entry.model, entry.status,
                            entry.elapsedMs, countOrNull(entry.inputTokens), countOrNull(entry.outputTokens),
                            entry.output, entry.error, entry.note, entry.attempt, entry.input, kept(entry.prompt),
                            kept(entry.system), kept(entry.answer), kept(entry.source),
                            entry.cost ? QVariant(*entry.cost) : QVariant()});
            insert.step();
            // Read before anything else is inserted. What the trigger adds to runs_text does not
            // count, as SQLite restores the value when a trigger ends.
            id = sqlite3_last_insert_rowid(m_db);
        }
        prune(limits);
        transaction.commit();
        // Gives the pages freed by prune back to the file system. The result is not checked: the
        // row is already committed, and free pages left in the file are not counted as used by
        // prune.
        if (limits.maxMB > 0) {
            execute(m_db, "PRAGMA incremental_vacuum");
        }
        return id;
    } catch (const AppError &error) {
        // The transaction and the statements are already gone when this runs, and their ROLLBACK
        // has reset the connection's own error code, so the decision rests on lastFailure. A busy
        // store or a full disk is passed on to the caller.
        if (!damaged(lastFailure) && !searchTableDamaged(lastFailure, error.message())) {
            throw;
        }
        // Damage that opening did not meet (a page in the middle of the file): a store whose header
        // reads well would be opened again by every later run and fail each time, so it is kept aside
        // now and this run's row goes into the new one.
        close();
        // The retry passes false, so a second damage ends in the exception and not in an endless
        // round of new stores.
        if (retryAfterDamage && keepAside(error.message())) {
            return record(entry, limits, false);
        }
        throw;
    }
}

// Applies the age bound first, then the size bound; 0 or less turns either off. Runs inside
// record's transaction, so the sizes it reads already include the new row.
void HistoryStore::prune(const HistoryLimits &limits)
{
    if (limits.days > 0) {
        Statement old(m_db, QStringLiteral("DELETE FROM runs WHERE startUtc < ?"));
        old.bind(1, QDateTime::currentDateTime().addDays(-limits.days).toSecsSinceEpoch());
        old.step();
    }
    if (limits.maxMB <= 0) {
        return;
    }
    // Widened before multiplying: 2048 MB is 2^31 bytes, one more than an int holds.
    const qint64 bound = qint64(limits.maxMB) * 1024 * 1024;
    // Each round estimates from the average row size, and rows differ widely, so the size is
    // measured again after each deletion. The fixed number of rounds bounds the time spent; a
    // store still too large is cut further at the next record.
    for (int round = 0; round < 20; ++round) {
        qint64 used = 0;
        {
            // Pages of deleted rows go to the free list and the file does not shrink within the
            // transaction. Without subtracting them the loop would see no progress and go on
            // deleting.
            Statement size(m_db, QStringLiteral("SELECT (SELECT page_count FROM pragma_page_count()) - "
                                                "(SELECT freelist_count FROM pragma_freelist_count()), "
                                                "(SELECT page_size FROM pragma_page_size())"));
            size.step();
            used = size.integer(0) * size.integer(1);
        }
        if (used <= bound) {
            return; // the common case: no rows are counted
        }
        qint64 rows = 0;
        {
            Statement count(m_db, QStringLiteral("SELECT count(*) FROM runs"));
            count.step();
            rows = count.integer(0);
        }
        // The last row stays even when it alone is larger than the bound, so the run just recorded
        // is not lost to the size limit.
        if (rows <= 1) {
            return;
        }
        // The oldest rows first, about as many as the excess holds, and at least one.
        const qint64 drop = std::max<qint64>(1, rows * (used - bound) / used + 1);
        Statement oldest(m_db, QStringLiteral("DELETE FROM runs WHERE id IN (SELECT id FROM runs ORDER BY id LIMIT ?)"));
        // With 1000 rows, 110 MB used and a bound of 100 MB, drop is 1000 * 10 / 110 + 1 = 91. The
        // cap of rows - 1 spares the newest row.
        oldest.bind(1, std::min(drop, rows - 1));
        oldest.step();
    }
}

// Builds and runs the query shared by find and one. The tail is SQL with question marks for the
// values, and may name runs_text only when fromSearch is true, as only then is that table joined.
QList<HistoryEntry> HistoryStore::select(const QString &tail, const QList<QVariant> &values, HistoryTexts texts,
                                         bool fromSearch)
{
    QString sql = QStringLiteral("SELECT ") + QLatin1StringView(Columns);
    // Both forms give four columns, so positions 15 to 18 hold for either. Outside Full the answer
    // is cut to its first 300 characters and the other three texts are NULL, which then does not
    // mean that they were not kept.
    sql += texts == HistoryTexts::Full ? QStringLiteral(", runs.prompt, runs.system, runs.answer, runs.source")
                                       : QStringLiteral(", NULL, NULL, substr(runs.answer, 1, 300), NULL");
    sql += fromSearch ? QStringLiteral(" FROM runs_text JOIN runs ON runs.id = runs_text.rowid ")
                      : QStringLiteral(" FROM runs ");
    sql += tail;
    Statement query(m_db, sql);
    query.bindAll(values);
    QList<HistoryEntry> rows;
    while (query.step()) {
        HistoryEntry row;
        row.id = query.integer(0);
        row.start = parseStart(query.text(1));
        row.origin = query.text(2);
        row.task = query.text(3);
        row.model = query.text(4);
        row.status = query.text(5);
        row.elapsedMs = query.integer(6);
        row.inputTokens = query.optionalInteger(7);
        row.outputTokens = query.optionalInteger(8);
        row.output = query.text(9);
        row.error = query.text(10);
        row.note = query.text(11);
        row.attempt = int(query.integer(12));
        row.input = query.text(13);
        row.cost = query.optionalReal(14);
        row.prompt = query.optionalText(15);
        row.system = query.optionalText(16);
        row.answer = query.optionalText(17);
        row.source = query.optionalText(18);
        rows.append(row);
    }
    return rows;
}

// Sums the cost for each pair of task and model, leaving out runs without a known cost. Of the
// filter only task, model, since and until are used.
QList<HistoryStore::CostTotal> HistoryStore::costTotals(const HistoryFilter &filter)
{
    QString reason;
    if (!open(&reason)) {
        throw AppError(reason);
    }
    QStringList conditions{QStringLiteral("cost IS NOT NULL")};
    QList<QVariant> values;
    if (!filter.task.isEmpty()) {
        conditions << QStringLiteral("task = ?");
        values << filter.task;
    }
    if (!filter.model.isEmpty()) {
        conditions << QStringLiteral("model = ?");
        values << filter.model;
    }
    if (filter.since.isValid()) {
        conditions << QStringLiteral("startUtc >= ?");
        values << filter.since.toSecsSinceEpoch();
    }
    // The end is exclusive and the start inclusive, so a run on the border of two adjoining
    // periods is counted in one of them only.
    if (filter.until.isValid()) {
        conditions << QStringLiteral("startUtc < ?");
        values << filter.until.toSecsSinceEpoch();
    }
    Statement query(m_db, QStringLiteral("SELECT task, model, COUNT(*), SUM(cost) FROM runs WHERE ") +
                              conditions.join(QStringLiteral(" AND ")) +
                              QStringLiteral(" GROUP BY task, model ORDER BY task, model"));
    query.bindAll(values);
    QList<CostTotal> totals;
    while (query.step()) {
        totals.append({query.text(0), query.text(1), query.integer(2), query.real(3)});
    }
    return totals;
}

// Newest rows first. Each condition adds its value in the same step, because the question marks
// are matched by position; a new condition must keep the two lists in the same order.
QList<HistoryEntry> HistoryStore::find(const HistoryFilter &filter, HistoryTexts texts)
{
    QString reason;
    if (!open(&reason)) {
        throw AppError(reason);
    }
    QStringList conditions;
    QList<QVariant> values;
    const QString match = historySearchQuery(filter.search);
    if (!match.isEmpty()) {
        conditions << QStringLiteral("runs_text MATCH ?");
        values << match;
    }
    if (!filter.task.isEmpty()) {
        conditions << QStringLiteral("runs.task = ?");
        values << filter.task;
    }
    if (!filter.model.isEmpty()) {
        conditions << QStringLiteral("runs.model = ?");
        values << filter.model;
    }
    if (!filter.status.isEmpty()) {
        // "Skipped" finds "Skipped (unchanged)"; statuses are compared without regard to case.
        conditions << QStringLiteral("(runs.status = ? COLLATE NOCASE OR runs.status LIKE ? || ' (%')");
        // Given twice, once for each question mark of the condition.
        values << filter.status << filter.status;
    }
    if (!filter.output.isEmpty()) {
        conditions << QStringLiteral("runs.output = ?");
        values << filter.output;
    }
    if (filter.since.isValid()) {
        conditions << QStringLiteral("runs.startUtc >= ?");
        values << filter.since.toSecsSinceEpoch();
    }
    if (filter.until.isValid()) {
        conditions << QStringLiteral("runs.startUtc < ?");
        values << filter.until.toSecsSinceEpoch();
    }
    // For paging: the id of the last row shown gives the next older ones, and rows added in the
    // meantime do not shift the pages.
    if (filter.beforeId > 0) {
        conditions << QStringLiteral("runs.id < ?");
        values << filter.beforeId;
    }
    QString tail = conditions.isEmpty() ? QString() : QStringLiteral("WHERE ") + conditions.join(QStringLiteral(" AND "));
    // Ordered by the search index's own row ids, so that the index is read newest first and stops at the limit.
    tail += match.isEmpty() ? QStringLiteral(" ORDER BY runs.id DESC") : QStringLiteral(" ORDER BY runs_text.rowid DESC");
    // A limit of 0 or less means no limit.
    if (filter.limit > 0) {
        tail += QStringLiteral(" LIMIT ?");
        values << qint64(filter.limit);
    }
    return select(tail, values, texts, !match.isEmpty());
}

// Returns the newest match with its full texts, or nothing. The condition becomes part of the SQL,
// so outside values belong in the list, not in the text.
std::optional<HistoryEntry> HistoryStore::one(const QString &where, const QList<QVariant> &values)
{
    QString reason;
    if (!open(&reason)) {
        throw AppError(reason);
    }
    const QList<HistoryEntry> rows =
        select(QStringLiteral("WHERE ") + where + QStringLiteral(" ORDER BY runs.id DESC LIMIT 1"), values,
               HistoryTexts::Full, false);
    return rows.isEmpty() ? std::nullopt : std::optional<HistoryEntry>(rows.first());
}

std::optional<HistoryEntry> HistoryStore::entry(qint64 id)
{
    return one(QStringLiteral("runs.id = ?"), {id});
}

// Finds the finished answer before this run: of the same task or, for a run without a task, of the
// same prompt among other runs without one. The entry must carry its stored id, which is what
// "before" is measured by.
std::optional<HistoryEntry> HistoryStore::previousAnswer(const HistoryEntry &entry)
{
    const QString finished = QStringLiteral(" AND runs.status = 'Finished' AND runs.answer IS NOT NULL AND runs.id < ?");
    if (!entry.task.isEmpty()) {
        return one(QStringLiteral("runs.task = ?") + finished, {entry.task, entry.id});
    }
    return one(QStringLiteral("runs.task = '' AND runs.prompt = ?") + finished, {entry.prompt.value_or(QString()), entry.id});
}

std::optional<QString> HistoryStore::lastAnswer(const QString &task)
{
    const std::optional<HistoryEntry> last =
        one(QStringLiteral("runs.task = ? AND runs.status = 'Finished' AND runs.answer IS NOT NULL"), {task});
    return last ? last->answer : std::nullopt;
}

// Looks for the newest finished run that has a source, which may be an older run than the one
// lastAnswer takes its text from.
std::optional<QString> HistoryStore::lastSource(const QString &task)
{
    const std::optional<HistoryEntry> last =
        one(QStringLiteral("runs.task = ? AND runs.status = 'Finished' AND runs.source IS NOT NULL"), {task});
    return last ? last->source : std::nullopt;
}

namespace {

QStringList names(sqlite3 *db, const char *sql)
{
    Statement query(db, QString::fromLatin1(sql));
    QStringList list;
    while (query.step()) {
        // Runs without a task are stored with '', which is no name to offer.
        if (!query.text(0).isEmpty()) {
            list.append(query.text(0));
        }
    }
    list.sort(Qt::CaseInsensitive);
    return list;
}

} // namespace

// A store that cannot be opened gives an empty list here, where find and entry throw; a failure
// while reading still throws.
QStringList HistoryStore::tasks()
{
    return open() ? names(m_db, "SELECT DISTINCT task FROM runs") : QStringList();
}

QStringList HistoryStore::models()
{
    return open() ? names(m_db, "SELECT DISTINCT model FROM runs") : QStringList();
}

// Two marks that differ show that rows were added or removed. From (120, 100), one new run with
// one old row pruned gives (121, 100), so the count alone would miss it; a mere deletion of old
// rows changes only the count. An empty store and one that cannot be opened both give (0, 0).
QPair<qint64, qint64> HistoryStore::changeMark()
{
    if (!open()) {
        return {0, 0};
    }
    Statement query(m_db, QStringLiteral("SELECT coalesce(max(id), 0), count(*) FROM runs"));
    query.step();
    return {query.integer(0), query.integer(1)};
}

// Does not open the store. A missing file counts as 0, and the log is added because recent rows
// may still be there only.
qint64 HistoryStore::sizeOnDisk() const
{
    const QString path = fileName(m_dataFolder);
    return QFileInfo(path).size() + QFileInfo(path + QStringLiteral("-wal")).size();
}

// Two kinds of empty are kept apart: a prompt, system or answer is null only when it was not kept
// and stays "" when it was empty, while task, output, error, note and input turn null when empty.
// The source is not written out.
QJsonObject historyEntryJson(const HistoryEntry &entry)
{
    const auto orNull = [](const std::optional<QString> &text) {
        return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
    };
    const auto textOrNullValue = [](const QString &text) {
        return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
    };
    const auto count = [](const std::optional<qint64> &value) {
        return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
    };
    return QJsonObject{
        {QStringLiteral("id"), entry.id},
        {QStringLiteral("start"), startText(entry.start)},
        {QStringLiteral("origin"), entry.origin},
        {QStringLiteral("task"), textOrNullValue(entry.task)},
        {QStringLiteral("model"), entry.model},
        {QStringLiteral("status"), entry.status},
        {QStringLiteral("elapsedMs"), entry.elapsedMs},
        {QStringLiteral("inputTokens"), count(entry.inputTokens)},
        {QStringLiteral("outputTokens"), count(entry.outputTokens)},
        {QStringLiteral("cost"), entry.cost ? QJsonValue(*entry.cost) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("output"), textOrNullValue(entry.output)},
        {QStringLiteral("error"), textOrNullValue(entry.error)},
        {QStringLiteral("note"), textOrNullValue(entry.note)},
        {QStringLiteral("attempt"), entry.attempt},
        {QStringLiteral("input"), textOrNullValue(entry.input)},
        {QStringLiteral("prompt"), orNull(entry.prompt)},
        {QStringLiteral("system"), orNull(entry.system)},
        {QStringLiteral("answer"), orNull(entry.answer)},
    };
}

// Turns "foo-bar x" into "foo"* "bar"* "x", which FTS5 reads as words that must all be present.
// The quotes keep words such as OR and NOT from acting as operators, and a quote typed by the user
// only separates words. Text without a letter or digit can give an empty result, on which find
// applies no search condition.
QString historySearchQuery(const QString &text)
{
    // The index keeps which rows hold a word, not where (a third of the size), and the words' first two
    // and three letters, so that a short beginning is found at once: each word of the box is cut
    // into the index's own words, every one of which a row must hold as a word's beginning.
    QStringList words;
    QString word;
    const auto take = [&words, &word] {
        // A word's beginning of one letter would match most rows: such a word is a whole word.
        if (word.size() == 1) {
            words << QLatin1Char('"') + word + QLatin1Char('"');
        } else if (!word.isEmpty()) {
            words << QLatin1Char('"') + word + QStringLiteral("\"*");
        }
        word.clear();
    };
    for (const QChar c : text) {
        // Combining marks stay with their letter, so an accent stored as a character of its own
        // does not cut the word in two.
        if (c.isLetterOrNumber() || c.isMark()) {
            word += c;
        } else {
            take();
        }
    }
    // The last word has no separator after it, so it is taken here.
    take();
    return words.join(QLatin1Char(' '));
}

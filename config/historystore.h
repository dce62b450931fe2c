// The answer history: history.db in the data folder, one SQLite row per run attempt that ended, with
// what runs.jsonl holds plus the prompt as sent, the system text, the input's name, the answer and the
// source text the prompt read. The window, "serve" and every "run" write it at once (WAL, a busy
// time-out); answers and prompts are searched through FTS5. Every face reads it through the queries
// below, so a filter means the same in the History tab, "promptwright history" and whoever else asks.
#pragma once

#include "config/historylimits.h"

#include <optional>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

struct sqlite3;

struct HistoryEntry
{
    qint64 id = 0;    // given by the store; 0 for a row not yet recorded
    QDateTime start;  // local time with its offset, to the second
    QString origin;   // "window", "task" or "cli"
    QString task;     // empty for a run of no task
    QString model;    // the model's Name
    QString status;   // the status word of runs.jsonl: "Finished", "Failed", "Skipped (unchanged)", ...
    qint64 elapsedMs = 0;
    std::optional<qint64> inputTokens;
    std::optional<qint64> outputTokens;
    std::optional<double> cost = std::nullopt; // at the model's prices; none without a price
    QString output; // the path written; empty for none
    QString error;
    QString note;
    int attempt = 1;
    // The texts, absent when none were kept (a line imported from runs.jsonl, KeepHistory=OFF, a run
    // that never got so far).
    std::optional<QString> prompt; // as sent, markers and variables resolved
    std::optional<QString> system;
    QString input; // the input file's name or address; empty for none
    std::optional<QString> answer;
    std::optional<QString> source; // the text a [FILE=, [URL= or [BROWSER= marker read
};

// Which rows a query answers; every member left empty matches all.
struct HistoryFilter
{
    QString task = {};
    QString model = {};
    QString status = {};  // a status word; "Skipped" also matches "Skipped (unchanged)"
    QDateTime since = {}; // rows that started at or after it
    QDateTime until = {}; // rows that started before it
    QString search = {};  // words that the prompt or answer holds (each as a word's beginning), all of them
    QString output = {};  // the output file written, exactly
    int limit = 0;        // 0: no limit
    qint64 beforeId = 0;  // paging: only rows older than this one
};

// How much of the texts a query brings back.
enum class HistoryTexts
{
    Preview, // the answer's first 300 characters, no prompt, system or source
    Full,
};


class HistoryStore
{
public:
    // dataFolder ends with a separator. Nothing is opened before the first use.
    explicit HistoryStore(QString dataFolder);
    ~HistoryStore();
    HistoryStore(const HistoryStore &) = delete;
    HistoryStore &operator=(const HistoryStore &) = delete;

    static QString fileName(const QString &dataFolder); // dataFolder + "history.db"

    // Opens (or creates, 0600) the store, importing an existing runs.jsonl on its first use. A damaged
    // file is kept aside as history.db.unreadable and a new one starts; a link or anything but a
    // regular file is left alone and refused. False with the reason in *reason when it cannot be used.
    bool open(QString *reason = nullptr);
    bool isOpen() const { return m_db != nullptr; }
    // How long a use waits for another program that holds the store locked, opening included: by
    // default WriteWaitMs, so that a run's end waits no longer; a face that only reads on the window's
    // thread sets less. Set before the first use.
    static constexpr int WriteWaitMs = 2000;
    void setBusyWait(int milliseconds) { m_busyWaitMs = milliseconds; }

    // Records one ended attempt, then drops the oldest rows beyond the limits; answers its id. Texts
    // are dropped when limits.keepText is false. Throws AppError when the row cannot be written.
    qint64 record(const HistoryEntry &entry, const HistoryLimits &limits);

    // Newest first. Throws AppError when the store cannot be read.
    QList<HistoryEntry> find(const HistoryFilter &filter, HistoryTexts texts = HistoryTexts::Preview);
    std::optional<HistoryEntry> entry(qint64 id);
    // The same task's (for a run of no task: the same prompt's) previous finished run that kept its
    // answer, before the given one.
    std::optional<HistoryEntry> previousAnswer(const HistoryEntry &entry);
    // The task's latest finished run that kept its answer, and the latest that kept its source text.
    std::optional<QString> lastAnswer(const QString &task);
    std::optional<QString> lastSource(const QString &task);

    // What the runs the filter matches cost (task, model, start and output filters apply), summed per
    // task and model in name order; runs without a cost are left out. Throws AppError as find does.
    struct CostTotal
    {
        QString task;
        QString model;
        qint64 runs = 0;
        double cost = 0;
    };
    QList<CostTotal> costTotals(const HistoryFilter &filter);

    // The names seen, for filters; sorted.
    QStringList tasks();
    QStringList models();
    // Changes whenever a row is added or removed by any process: the newest id and the row count.
    QPair<qint64, qint64> changeMark();
    // Bytes of the store on disk (the database and its write-ahead log).
    qint64 sizeOnDisk() const;

private:
    qint64 record(const HistoryEntry &entry, const HistoryLimits &limits, bool retryAfterDamage);
    bool keepAside(const QString &message);
    void close();
    void createSchema();
    void importRunsJsonl();
    void prune(const HistoryLimits &limits);
    std::optional<HistoryEntry> one(const QString &where, const QList<QVariant> &values);
    QList<HistoryEntry> select(const QString &tail, const QList<QVariant> &values, HistoryTexts texts,
                               bool fromSearch);

    QString m_dataFolder;
    sqlite3 *m_db = nullptr;
    int m_busyWaitMs = WriteWaitMs;
};

// The object of "promptwright history --json" and of every other face that hands rows on: id,
// start, origin, task, model, status, elapsedMs, inputTokens, outputTokens, output, error, note,
// attempt, input, prompt, system and answer (null when not kept).
QJsonObject historyEntryJson(const HistoryEntry &entry);

// The words of a search box as an FTS5 query: each word (letters and digits; anything else parts
// words) quoted, so that no word is read as an operator, and matched as a word's beginning; empty for
// no words.
QString historySearchQuery(const QString &text);

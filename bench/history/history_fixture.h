// A history.db of many runs with answers of about 2 KB of varied words, made once and kept in a
// folder for the next benchmark run (PW_HISTORY_BENCH_DIR, default /tmp/pw-history-bench-N).
#pragma once

#include "config/historystore.h"

#include <QDir>
#include <QRandomGenerator>
#include <QStringList>

namespace historybench {

inline QString word(QRandomGenerator &random)
{
    // Syllables give some thousands of words, a few of them common, as in prose.
    static const char *const syllables[] = {"ka", "lo", "mi", "ren", "sa", "tor", "vel", "an", "dis", "po",
                                            "qua", "ter", "ul", "zen", "bri", "cho", "fe", "gal", "hy", "jo"};
    const int length = 1 + int(random.bounded(3));
    QString text;
    for (int i = 0; i < length; ++i) {
        text += QLatin1StringView(syllables[random.bounded(20)]);
    }
    return text;
}

inline QString answerText(QRandomGenerator &random, int bytes)
{
    QString text;
    while (text.size() < bytes) {
        text += word(random);
        text += random.bounded(12) == 0 ? QStringLiteral(".\n") : QStringLiteral(" ");
    }
    return text.left(bytes);
}

inline HistoryEntry runOf(QRandomGenerator &random, int i)
{
    HistoryEntry entry;
    entry.start = QDateTime::currentDateTime().addSecs(-qint64(100000 - i) * 60);
    entry.origin = QStringLiteral("task");
    entry.task = QStringLiteral("Task %1").arg(i % 50);
    entry.model = QStringLiteral("Model %1").arg(i % 5);
    entry.status = i % 20 == 0 ? QStringLiteral("Failed") : QStringLiteral("Finished");
    entry.elapsedMs = 1000 + i % 5000;
    entry.inputTokens = 100 + i % 50;
    entry.outputTokens = 500 + i % 100;
    entry.output = QStringLiteral("/home/user/reports/task-%1.txt").arg(i % 50);
    entry.prompt = QStringLiteral("Write the report on ") + answerText(random, 80);
    entry.answer = answerText(random, 2048);
    return entry;
}

// The data folder of a store with runs rows (made when missing), ending with a separator.
inline QString folderWith(int runs)
{
    const QByteArray chosen = qgetenv("PW_HISTORY_BENCH_DIR");
    const QString folder = (chosen.isEmpty() ? QStringLiteral("/tmp/pw-history-bench-%1").arg(runs)
                                             : QString::fromLocal8Bit(chosen)) +
                           QLatin1Char('/');
    QDir().mkpath(folder);
    HistoryStore store(folder);
    if (store.changeMark().second >= runs) {
        return folder;
    }
    QRandomGenerator random(42);
    for (int i = int(store.changeMark().second); i < runs; ++i) {
        store.record(runOf(random, i), {});
    }
    return folder;
}

} // namespace historybench

// The answer history with 100,000 runs of 2 KB answers: recording one run (against appending its
// runs.jsonl line, which every run does anyway), a search as the History tab's box makes it (against
// the same page without a search), the first page of the tab's list, and the store's size against the
// answers' size (printed once).
#include "bench/history/history_fixture.h"
#include "jobs/runrecord.h"

#include <benchmark/benchmark.h>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>

namespace {

constexpr int Runs = 100000;

const QString &folder()
{
    static const QString made = [] {
        const QString path = historybench::folderWith(Runs);
        HistoryStore store(path);
        const qint64 answers = qint64(Runs) * 2048;
        std::printf("store: %.1f MB for %.1f MB of answers (%.2f times)\n", double(store.sizeOnDisk()) / 1e6,
                    double(answers) / 1e6, double(store.sizeOnDisk()) / double(answers));
        return path;
    }();
    return made;
}

void BM_RecordOneRun(benchmark::State &state)
{
    // A copy of the big store, so that the rows added here do not grow it from one benchmark run to the next.
    QTemporaryDir copy;
    for (const char *name : {"history.db", "history.db-wal"}) {
        QFile::copy(folder() + QLatin1StringView(name), copy.filePath(QLatin1StringView(name)));
    }
    HistoryStore store(copy.path() + QLatin1Char('/'));
    QRandomGenerator random(7);
    int i = Runs;
    for (auto _ : state) {
        store.record(historybench::runOf(random, i++), {});
    }
}

// The same with HistoryMaxMB set just under the store's size, so that every run drops the oldest rows.
void BM_RecordOneRunAtTheBound(benchmark::State &state)
{
    QTemporaryDir copy;
    for (const char *name : {"history.db", "history.db-wal"}) {
        QFile::copy(folder() + QLatin1StringView(name), copy.filePath(QLatin1StringView(name)));
    }
    HistoryStore store(copy.path() + QLatin1Char('/'));
    HistoryLimits bound;
    bound.maxMB = int(store.sizeOnDisk() / (1024 * 1024)) - 1;
    QRandomGenerator random(7);
    int i = Runs;
    store.record(historybench::runOf(random, i++), bound); // down to the bound once
    for (auto _ : state) {
        store.record(historybench::runOf(random, i++), bound);
    }
}

void BM_AppendRunsJsonlLine(benchmark::State &state)
{
    QTemporaryDir data;
    RunRecord record;
    record.start = QDateTime::currentDateTime();
    record.origin = QStringLiteral("task");
    record.task = QStringLiteral("Task 1");
    record.model = QStringLiteral("Model 1");
    record.output = QStringLiteral("/home/user/reports/task-1.txt");
    QString error;
    for (auto _ : state) {
        appendRunRecord(data.path() + QLatin1Char('/'), record, &error);
    }
}

void BM_FirstPage(benchmark::State &state)
{
    HistoryStore store(folder());
    store.open();
    for (auto _ : state) {
        HistoryFilter filter;
        filter.limit = 200;
        benchmark::DoNotOptimize(store.find(filter));
        benchmark::DoNotOptimize(store.tasks());
        benchmark::DoNotOptimize(store.models());
    }
}

void BM_Search(benchmark::State &state)
{
    static const char *const searches[] = {"kalo", "renvel qua", "zenbrijo", "nosuchword"};
    HistoryStore store(folder());
    store.open();
    HistoryFilter filter;
    filter.limit = 200;
    filter.search = QString::fromLatin1(searches[state.range(0)]);
    state.SetLabel(searches[state.range(0)]);
    std::size_t found = 0;
    for (auto _ : state) {
        found = std::size_t(store.find(filter).size());
    }
    state.counters["rows"] = double(found);
}

void BM_SearchInOneTask(benchmark::State &state)
{
    HistoryStore store(folder());
    store.open();
    HistoryFilter filter;
    filter.limit = 200;
    filter.task = QStringLiteral("Task 7");
    filter.search = QStringLiteral("renvel");
    for (auto _ : state) {
        benchmark::DoNotOptimize(store.find(filter));
    }
}

} // namespace

BENCHMARK(BM_AppendRunsJsonlLine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecordOneRun)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecordOneRunAtTheBound)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Search)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchInOneTask)->Unit(benchmark::kMillisecond);

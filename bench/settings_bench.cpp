// Opening and rewriting a settings.ini of many sections (other programs' sections, or a file grown by
// hand): reading is linear in the file's size, and one rewrite after one change.
#include "config/settings.h"

#include <benchmark/benchmark.h>
#include <QFile>
#include <QTemporaryDir>

namespace {

QString fileWithSections(QTemporaryDir &folder, int sections)
{
    const QString path = folder.filePath(QStringLiteral("settings.ini"));
    QByteArray text = "[Settings]\r\nLastModel=M\r\n";
    for (int i = 0; i < sections; ++i) {
        text += "[Section " + QByteArray::number(i) + "]\r\nKey=Value " + QByteArray::number(i) + "\r\n";
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
        return {};
    }
    return path;
}

void BM_OpenSettings(benchmark::State &state)
{
    QTemporaryDir folder;
    const QString path = fileWithSections(folder, int(state.range(0)));
    for (auto _ : state) {
        const Settings settings(path);
        benchmark::DoNotOptimize(settings.lastModel());
    }
}

void BM_WriteOneSetting(benchmark::State &state)
{
    QTemporaryDir folder;
    const QString path = fileWithSections(folder, int(state.range(0)));
    Settings settings(path);
    int n = 0;
    for (auto _ : state) {
        settings.write(SettingsKey::LastModel, QString::number(++n));
    }
}

} // namespace

BENCHMARK(BM_OpenSettings)->Arg(20000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteOneSetting)->Arg(20000)->Arg(50000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

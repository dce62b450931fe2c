// Translating the messages the window shows, with the German language file active: a key with a
// value ("every 30 min" from "every %1 min"), a plain key, and texts that are no key at all (a time,
// an "at" rule's text), as the task list asks for every row.
#include "base/translation.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <QFile>
#include <QStringList>

namespace {

void activateGerman()
{
    QFile file(QStringLiteral(PW_SOURCE_DIR "/i18n/Languages/German.lang.txt"));
    if (!file.open(QIODevice::ReadOnly)) {
        std::abort();
    }
    SetActiveTranslation(QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n")), true);
}

void BM_TranslateMessage(benchmark::State &state, const char *text)
{
    activateGerman();
    const QString message = QString::fromUtf8(text);
    for (auto _ : state) {
        benchmark::DoNotOptimize(TranslateMessage(message));
    }
    SetActiveTranslation({}, false);
}

BENCHMARK_CAPTURE(BM_TranslateMessage, KeyWithValue, "every 30 min");
BENCHMARK_CAPTURE(BM_TranslateMessage, PlainKey, "after Run Task");
BENCHMARK_CAPTURE(BM_TranslateMessage, TimeNoKey, "2026-12-16 09:00");
BENCHMARK_CAPTURE(BM_TranslateMessage, RuleNoKey, "09:00 Mon–Fri");

} // namespace

BENCHMARK_MAIN();

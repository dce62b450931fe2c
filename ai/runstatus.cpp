#include "ai/runstatus.h"

#include "base/translation.h"

#include <array>

namespace {

constexpr std::size_t StatusCount = std::size_t(RunStatus::SkippedBudget) + 1;

// In the order of RunStatus. The words a queue row shows in the window are registered for translation;
// the ends that only runs.jsonl and serve's lines hold are not.
const std::array<QString, StatusCount> &words()
{
    static const std::array<QString, StatusCount> list{
        QString::fromUtf8(TrNoop("Waiting")),
        QString::fromUtf8(TrNoop("Working")),
        QString::fromUtf8(TrNoop("Finished")),
        QString::fromUtf8(TrNoop("Failed")),
        QString::fromUtf8(TrNoop("Skipped (unchanged)")),
        QString::fromUtf8(TrNoop("Retrying")),
        QStringLiteral("Abandoned"),
        QStringLiteral("Not run"),
        QStringLiteral("Interrupted"),
        QString::fromUtf8(TrNoop("Skipped (nothing new)")),
        QString::fromUtf8(TrNoop("Skipped (budget)")),
    };
    return list;
}

} // namespace

const QString &runStatusWord(RunStatus status)
{
    return words().at(std::size_t(status));
}

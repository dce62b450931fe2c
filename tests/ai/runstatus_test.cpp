// The words a run's status is written as: they are what runs.jsonl, the queue's rows, serve's lines,
// --json and the language files hold, so each must stay as it is.
#include "ai/runstatus.h"

#include <gtest/gtest.h>
#include <QStringList>

namespace {

struct StatusWordCase
{
    RunStatus status;
    const char *word;
};

const StatusWordCase StatusWordCases[] = {
    {RunStatus::Waiting, "Waiting"},
    {RunStatus::Working, "Working"},
    {RunStatus::Finished, "Finished"},
    {RunStatus::Failed, "Failed"},
    {RunStatus::Skipped, "Skipped (unchanged)"},
    {RunStatus::Retrying, "Retrying"},
    {RunStatus::Abandoned, "Abandoned"},
    {RunStatus::NotRun, "Not run"},
    {RunStatus::Interrupted, "Interrupted"},
};

} // namespace

TEST(RunStatusWords, EachStatusIsWrittenAsAWordOfItsOwn)
{
    QStringList seen;
    for (const StatusWordCase &c : StatusWordCases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(runStatusWord(c.status), QString::fromUtf8(c.word));
        EXPECT_FALSE(seen.contains(runStatusWord(c.status)));
        seen.append(runStatusWord(c.status));
    }
    EXPECT_EQ(seen.size(), int(RunStatus::Interrupted) + 1);
}

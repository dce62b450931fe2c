// The words a run's status is written as, and reading them back: the words are what runs.jsonl, the
// queue's rows, serve's lines, --json and the language files hold, so each must stay as it is.
#include "ai/runstatus.h"

#include <gtest/gtest.h>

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

TEST(RunStatusWords, EachStatusIsWrittenAsItsWordAndReadBackFromIt)
{
    for (const StatusWordCase &c : StatusWordCases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(runStatusWord(c.status), QString::fromUtf8(c.word));
        const std::optional<RunStatus> read = runStatusFromWord(QString::fromUtf8(c.word));
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(int(*read), int(c.status));
    }
    // Every status has a word of its own, so none reads back as another.
    for (int i = 0; i <= int(RunStatus::Interrupted); ++i) {
        EXPECT_EQ(runStatusFromWord(runStatusWord(RunStatus(i))), std::optional<RunStatus>(RunStatus(i))) << i;
    }
}

TEST(RunStatusWords, AWordThisVersionDoesNotKnowReadsAsNoStatus)
{
    // A newer version's word, a word in another case or cut short, and words with blanks around them.
    for (const char *word : {"", "Paused", "finished", "FAILED", "Skipped", "Not Run", " Finished", "Waiting\n"}) {
        EXPECT_FALSE(runStatusFromWord(QString::fromUtf8(word)).has_value()) << '"' << word << '"';
    }
}

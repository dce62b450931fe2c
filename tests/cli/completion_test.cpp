// The bash completion with the built program: commands, options read from its --help texts, model
// and task names read from its listings, and nothing offered where the user types a value.
#include "tests/cli/clifixture.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace {

// Runs the bash completion in a real bash and compares what it leaves in COMPREPLY with a table of
// expected offers. Each row of the table becomes one test: the body writes two models and a task,
// builds a small script that sets COMP_WORDS and COMP_CWORD as bash would for the typed words,
// calls the completion function and prints its result one offer a line. Both sides are sorted
// first, so the order of the offers does not count, while a missing, extra or doubled one fails
// the test.
struct CompletionCase
{
    // Becomes the end of the test's name, so it must be unique in the table and hold no blanks or
    // dashes.
    const char *name;
    QStringList words; // the command line so far; the last word is the one being completed
    QStringList offered;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// struct; a failing case then shows its name instead of raw bytes.
void PrintTo(const CompletionCase &c, std::ostream *out)
{
    *out << c.name;
}

class BashCompletionTest : public CliTest, public ::testing::WithParamInterface<CompletionCase>
{
};

TEST_P(BashCompletionTest, Completion_OffersWhatTheProgramTakes)
{
    const QString bash = QStandardPaths::findExecutable(QStringLiteral("bash"));
    if (bash.isEmpty()) {
        GTEST_SKIP() << "bash is not installed";
    }
    writeModel(QStringLiteral("Local"), QStringLiteral("http://127.0.0.1:9"));
    // The blank in the name matters: a completion that split the listing at blanks would offer
    // "Two" and "words", and the ModelNames case would fail.
    writeModel(QStringLiteral("Two words"), QStringLiteral("http://127.0.0.1:9"));
    testsupport::writeFile(file(QStringLiteral("tasks.json")),
                           R"([{"name": "Digest", "model": "Local", "prompt": "p", "inputImageAudio": "",
                                "outputFile": "o.txt", "minutes": 60, "lastRun": ""}])");
    QStringList words{QStringLiteral("promptwright")};
    for (const QString &word : GetParam().words) {
        // The table is built before a fixture exists, so it cannot know the data folder and holds
        // $DATA in its place. The copy is needed because replace() changes its string.
        words.append(QString(word).replace(QStringLiteral("$DATA"), data()));
    }
    QString script =
        QStringLiteral("source '%1/completions/promptwright.bash'\nCOMP_WORDS=(").arg(QString::fromUtf8(PW_SOURCE_DIR));
    // The quotes keep blanks inside a word and keep an empty last word as an element of the array.
    // A case must therefore hold no single quote.
    for (const QString &word : words) {
        script += QLatin1Char('\'') + word + QStringLiteral("' ");
    }
    // The index is that of the last word: promptwright, tasks and an empty word give 2. With
    // nothing offered printf still prints one empty line, which the split below drops.
    script +=
        QStringLiteral(")\nCOMP_CWORD=%1\n_promptwright\nprintf '%s\\n' \"${COMPREPLY[@]}\"\n").arg(words.size() - 1);

    QProcess process;
    QProcessEnvironment env = headless();
    env.insert(QStringLiteral("PATH"), QFileInfo(QString::fromUtf8(PW_PROGRAM_FILE)).absolutePath() + QLatin1Char(':') +
                                           env.value(QStringLiteral("PATH")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(data());
    process.start(bash, {QStringLiteral("--norc"), QStringLiteral("-c"), script});
    ASSERT_TRUE(process.waitForFinished(60000));
    QStringList offered =
        QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    offered.sort();
    QStringList expected = GetParam().offered;
    expected.sort();
    EXPECT_EQ(offered, expected) << process.readAllStandardError().toStdString();
}

QStringList words(std::initializer_list<const char *> items)
{
    QStringList list;
    for (const char *item : items) {
        list.append(QString::fromUtf8(item));
    }
    return list;
}

// A lone dash asks for the short and long options together, so a new option of run has to be added
// to ShortOptionsOfRun as well.
INSTANTIATE_TEST_SUITE_P(
    Cases, BashCompletionTest,
    ::testing::Values(
        CompletionCase{"Commands", words({"r"}), words({"run"})},
        CompletionCase{"OptionsOfRun", words({"run", "--ma"}), words({"--max-tokens"})},
        CompletionCase{"ShortOptionsOfRun", words({"run", "-"}),
                       words({"-m",       "--model",       "-i",           "--input",   "-o",     "--output", "-s",
                              "--system", "--schema", "--temperature", "--max-tokens", "--timeout", "--task", "-q",       "--quiet",
                              "--json",   "--stream",      "--errors-beside", "--retries", "--on-failure", "--on-success",
                              "--deliver", "--no-deliver", "--skip-if", "--skip-unchanged-answer", "--fallback", "--ignore-budget",
                              "--verbose",
                              "-d",       "--data",        "-h",           "--help"})},
        CompletionCase{"ModelNames", words({"run", "-d", "$DATA", "-m", ""}), words({"Local", "Two words"})},
        CompletionCase{"TaskNames", words({"run", "--data", "$DATA", "--task", "D"}), words({"Digest"})},
        CompletionCase{"NothingForAValue", words({"run", "--temperature", ""}), words({})},
        CompletionCase{"Actions", words({"tasks", ""}), words({"add", "edit", "remove", "show", "list"})},
        CompletionCase{"OptionsOfTaskSwitches", words({"tasks", "add", "X", "--al"}), words({"--always"})},
        CompletionCase{"NamesToShow", words({"tasks", "show", "-d", "$DATA", "D"}), words({"Digest"})},
        CompletionCase{"OptionsOfAnAction", words({"tasks", "edit", "Digest", "--re"}), words({"--rename"})},
        CompletionCase{"NamesOfAnAction", words({"tasks", "remove", "-d", "$DATA", ""}), words({"Digest"})},
        CompletionCase{"ModelActions", words({"models", ""}), words({"add", "edit", "remove", "available", "list"})},
        CompletionCase{"ModelNamesToAsk", words({"models", "available", "-d", "$DATA", "L"}), words({"Local"})},
        CompletionCase{"HelpTopics", words({"help", "se"}), words({"serve"})}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace

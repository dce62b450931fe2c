// The model store against real files: presets, the exact file form, loads that fail, the copies
// kept of unreadable files, the temperature check and the list operations.
#include "base/error.h"
#include "config/modelstore.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <sys/stat.h>

namespace {

using testsupport::readFile;
using testsupport::TempFolder;
using testsupport::writeFile;

// Drives ModelStore against real files in temporary folders, comparing its list in memory with the
// bytes on disk. LoadModels either fills the list from the file, writes these presets, or leaves
// list and file alone, depending on what it finds. SaveModels checks the temperatures before it
// touches the file, and first keeps a copy of content that the store could not read. Changes to
// the list reach the disk only through SaveModels, so tests that need the file call it explicitly.
// A second store on the same path is used to prove that what was written can be read back.
const QByteArray PresetsFile = "\xEF\xBB\xBF[\r\n"
                               "  {\r\n"
                               "    \"name\": \"Ollama\",\r\n"
                               "    \"apiUrl\": \"http://127.0.0.1:11434\",\r\n"
                               "    \"apiKey\": \"API_KEY\",\r\n"
                               "    \"apiModel\": \"gemma4:e2b\",\r\n"
                               "    \"temperature\": 0.1,\r\n"
                               "    \"maxTokens\": 10000,\r\n"
                               "    \"connectionTimeout\": 10,\r\n"
                               "    \"responseTimeout\": 120\r\n"
                               "  },\r\n"
                               "  {\r\n"
                               "    \"name\": \"LM Studio\",\r\n"
                               "    \"apiUrl\": \"http://127.0.0.1:1234\",\r\n"
                               "    \"apiKey\": \"API_KEY\",\r\n"
                               "    \"apiModel\": \"qwen/qwen3.5-9b\",\r\n"
                               "    \"temperature\": 0.1,\r\n"
                               "    \"maxTokens\": 10000,\r\n"
                               "    \"connectionTimeout\": 10,\r\n"
                               "    \"responseTimeout\": 120\r\n"
                               "  },\r\n"
                               "  {\r\n"
                               "    \"name\": \"OpenAI\",\r\n"
                               "    \"apiUrl\": \"https://api.openai.com\",\r\n"
                               "    \"apiKey\": \"API_KEY\",\r\n"
                               "    \"apiModel\": \"gpt-5-mini\",\r\n"
                               "    \"temperature\": 0.1,\r\n"
                               "    \"maxTokens\": 10000,\r\n"
                               "    \"connectionTimeout\": 10,\r\n"
                               "    \"responseTimeout\": 120\r\n"
                               "  },\r\n"
                               "  {\r\n"
                               "    \"name\": \"Claude\",\r\n"
                               "    \"apiUrl\": \"https://api.anthropic.com\",\r\n"
                               "    \"apiKey\": \"API_KEY\",\r\n"
                               "    \"apiModel\": \"claude-sonnet-4-6\",\r\n"
                               "    \"temperature\": 0.1,\r\n"
                               "    \"maxTokens\": 10000,\r\n"
                               "    \"connectionTimeout\": 10,\r\n"
                               "    \"responseTimeout\": 120\r\n"
                               "  },\r\n"
                               "  {\r\n"
                               "    \"name\": \"Gemini\",\r\n"
                               "    \"apiUrl\": \"https://generativelanguage.googleapis.com\",\r\n"
                               "    \"apiKey\": \"API_KEY\",\r\n"
                               "    \"apiModel\": \"gemini-2.0-flash\",\r\n"
                               "    \"temperature\": 0.1,\r\n"
                               "    \"maxTokens\": 10000,\r\n"
                               "    \"connectionTimeout\": 10,\r\n"
                               "    \"responseTimeout\": 120\r\n"
                               "  }\r\n"
                               "]";

// A complete entry whose temperature has a trailing zero that a conversion to double would lose,
// plus an extra member the store does not know.
const QByteArray OneModel = R"([{"name": "Mine", "apiUrl": "http://x", "apiKey": "secret", "apiModel": "m",
    "temperature": 0.10, "maxTokens": 5, "connectionTimeout": 6, "responseTimeout": 7, "extra": [1]}])";

// The temperature is a valid number, so a save fails on one of these entries only if a test puts a
// bad text into it.
TModelConfig model(const QString &name)
{
    return TModelConfig{name,
                        QStringLiteral("http://127.0.0.1:9"),
                        QStringLiteral("k"),
                        QStringLiteral("m"),
                        QStringLiteral("0.5"),
                        100,
                        1,
                        2};
}

// Lists the names in store order, so one comparison covers both the content and the order.
QStringList names(const ModelStore &store)
{
    QStringList out;
    for (const TModelConfig &m : store.ModelList()) {
        out << m.Name;
    }
    return out;
}

// The permission bits of the file itself.
int modeOf(const QString &path)
{
    struct stat st
    {
    };
    // Returns -1 when the file cannot be examined, which matches no real mode, so a missing file
    // fails the comparison. The mask drops the file type and keeps the permission bits.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// QDir leaves out hidden files unless asked for them, so this sees only the visible ones, sorted
// by name.
QStringList filesIn(const TempFolder &folder)
{
    return QDir(folder.path()).entryList(QDir::Files, QDir::Name);
}

// With no file present, LoadModels creates it.
TEST(ModelStore, FirstStart_WritesTheFivePresetsExactlyAndPrivately)
{
    TempFolder folder;
    ModelStore store(folder.file(QStringLiteral("models.json")));
    store.LoadModels();
    EXPECT_EQ(names(store),
              (QStringList{QStringLiteral("Ollama"), QStringLiteral("LM Studio"), QStringLiteral("OpenAI"),
                           QStringLiteral("Claude"), QStringLiteral("Gemini")}));
    EXPECT_EQ(readFile(store.ModelsFile()), PresetsFile);
    // The file can hold API keys, so nobody but its owner may read or write it.
    EXPECT_EQ(modeOf(store.ModelsFile()), 0600);
    // No helper file may be left beside the saved one.
    EXPECT_EQ(filesIn(folder), QStringList{QStringLiteral("models.json")});
}

TEST(ModelStore, Load_KeepsTheTemperatureTextAndIgnoresExtraMembers)
{
    TempFolder folder;
    ModelStore store(folder.file(QStringLiteral("models.json")));
    // The byte-order mark in front must not disturb the reading.
    writeFile(store.ModelsFile(), "\xEF\xBB\xBF" + OneModel);
    store.LoadModels();
    ASSERT_EQ(store.ModelList().size(), 1);
    // Compares the whole entry. The temperature stays the text 0.10, and the member extra has no
    // effect on the result.
    EXPECT_EQ(store.ModelList()[0],
              (TModelConfig{QStringLiteral("Mine"), QStringLiteral("http://x"), QStringLiteral("secret"),
                            QStringLiteral("m"), QStringLiteral("0.10"), 5, 6, 7}));
    ::chmod(QFile::encodeName(store.ModelsFile()).constData(), 0644);
    store.SaveModels();
    EXPECT_TRUE(readFile(store.ModelsFile()).contains("\"temperature\": 0.10,\r\n"));
    // The mode was loosened to 0644 just before the save, so this shows that saving over an
    // existing file brings back 0600 and does not inherit the old mode.
    EXPECT_EQ(modeOf(store.ModelsFile()), 0600);
    EXPECT_EQ(filesIn(folder), QStringList{QStringLiteral("models.json")});
}

// Text that cannot be parsed at all is set aside during the load itself, and the presets take its
// place in the list and on disk.
TEST(ModelStore, FileThatIsNotJson_IsKeptAsACopyAndReplacedByThePresets)
{
    TempFolder folder;
    ModelStore store(folder.file(QStringLiteral("models.json")));
    // Occupies the first name for a copy, which forces the store to pick the next free one,
    // models.json (2).unreadable.
    writeFile(folder.file(QStringLiteral("models.json.unreadable")), "an earlier copy");
    const QByteArray broken = "[{\"name\": \"Mine\", \"apiKey\": \"sk-precious\",";
    writeFile(store.ModelsFile(), broken);
    store.LoadModels();
    EXPECT_EQ(store.ModelList().size(), 5);
    EXPECT_EQ(readFile(store.ModelsFile()), PresetsFile);
    EXPECT_EQ(readFile(folder.file(QStringLiteral("models.json.unreadable"))), QByteArray("an earlier copy"));
    EXPECT_EQ(readFile(folder.file(QStringLiteral("models.json (2).unreadable"))), broken);
    // The copy holds the same key as the broken file, so it needs the same private mode.
    EXPECT_EQ(modeOf(folder.file(QStringLiteral("models.json (2).unreadable"))), 0600);
}

// An empty list is valid and holds nothing worth keeping, so the presets replace it and no
// .unreadable file appears.
TEST(ModelStore, EmptyArray_IsReplacedByThePresetsWithoutACopy)
{
    TempFolder folder;
    ModelStore store(folder.file(QStringLiteral("models.json")));
    writeFile(store.ModelsFile(), "[ ]");
    store.LoadModels();
    EXPECT_EQ(store.ModelList().size(), 5);
    EXPECT_EQ(filesIn(folder), QStringList{QStringLiteral("models.json")});
}

// Valid JSON of the wrong shape is treated differently from broken text: the load writes nothing
// and makes no copy. Only a later save would destroy the content, so that is the moment when the
// copy is made.
TEST(ModelStore, FileOfTheWrongShape_IsLeftAloneUntilTheNextSaveKeepsACopy)
{
    // A valid entry from which most of the rows derive their single defect by a text replacement.
    // The replaced pieces must match this spelling exactly, or the row would test a good file.
    const QByteArray entry = R"({"name": "A", "apiUrl": "u", "apiKey": "k", "apiModel": "m", "temperature": 1,
        "maxTokens": 1, "connectionTimeout": 1, "responseTimeout": 1})";
    // One bad entry spoils the whole load, even after a good first entry. 2147483648 is one more
    // than the largest 32-bit signed integer, and 10.5 must be refused, not rounded.
    const struct
    {
        const char *name;
        QByteArray content;
    } cases[] = {
        {"object at the top", R"({"models": []})"},
        {"second entry lacks responseTimeout", "[" + entry + R"(, {"name": "B", "apiUrl": "u", "apiKey": "k",
            "apiModel": "m", "temperature": 1, "maxTokens": 1, "connectionTimeout": 1}])"},
        {"entry that is no object", "[" + entry + ", 5]"},
        {"integer holding a fraction",
         QByteArray("[" + entry + "]").replace("\"maxTokens\": 1", "\"maxTokens\": 10.5")},
        {"integer out of range",
         QByteArray("[" + entry + "]").replace("\"maxTokens\": 1", "\"maxTokens\": 2147483648")},
        {"integer as a string", QByteArray("[" + entry + "]").replace("\"maxTokens\": 1", "\"maxTokens\": \"1\"")},
        {"name that is null", QByteArray("[" + entry + "]").replace("\"A\"", "null")},
    };
    for (const auto &c : cases) {
        TempFolder folder;
        ModelStore store(folder.file(QStringLiteral("models.json")));
        writeFile(store.ModelsFile(), c.content);
        store.LoadModels();
        // The store is new, so a failed load leaves it empty; the presets are not used as a
        // substitute.
        EXPECT_TRUE(store.ModelList().isEmpty()) << c.name;
        EXPECT_EQ(readFile(store.ModelsFile()), c.content) << c.name;

        store.AddModel(model(QStringLiteral("New")));
        // The first save after the failed load has to put the old content aside before it writes
        // the new list.
        store.SaveModels();
        EXPECT_EQ(readFile(folder.file(QStringLiteral("models.json.unreadable"))), c.content) << c.name;
        store.SaveModels(); // the file is the store's own now: no second copy
        // Two files are expected: models.json and the single copy.
        EXPECT_EQ(filesIn(folder).size(), 2) << c.name;
    }
}

// The first load fills the list with the presets. The second meets an object at the top and must
// leave those five entries in place, so a refresh may clear the old list only once the new one has
// been read completely.
TEST(ModelStore, FailedRefresh_KeepsTheListItHad)
{
    TempFolder folder;
    ModelStore store(folder.file(QStringLiteral("models.json")));
    store.LoadModels();
    writeFile(store.ModelsFile(), R"({"not": "a list"})");
    store.LoadModels();
    EXPECT_EQ(store.ModelList().size(), 5);
}

// Text that needs escaping, raw control characters, characters outside ASCII and an empty name
// must all compare equal after a second store has read them. No load comes first, so the list
// holds just these two entries.
TEST(ModelStore, HardStrings_SurviveASaveAndLoad)
{
    TempFolder folder;
    ModelStore store(folder.file(QStringLiteral("models.json")));
    TModelConfig hard =
        model(QStringLiteral("Say \"hi\"\\ C:\\dir\r\nnext line\t\x01\x1f/") + QString::fromUtf8("äß€😀"));
    hard.APIKey = QStringLiteral("key with \b and \f");
    store.AddModel(hard);
    store.AddModel(model(QString()));
    store.SaveModels();
    // The line break in the name is written as escapes, so it cannot be confused with the CRLF
    // that ends the lines of the file.
    EXPECT_TRUE(readFile(store.ModelsFile()).contains("\\r\\n"));
    ModelStore again(store.ModelsFile());
    again.LoadModels();
    EXPECT_EQ(again.ModelList(), store.ModelList());
}

TEST(ModelStore, TemperatureFromAString_IsWrittenBackAsANumber)
{
    TempFolder folder;
    ModelStore store(folder.file(QStringLiteral("models.json")));
    // Turns the number into the string " 0.70", with a leading blank, to show that a quoted
    // temperature is accepted on loading.
    writeFile(store.ModelsFile(), QByteArray(OneModel).replace("0.10", "\" 0.70\""));
    store.LoadModels();
    ASSERT_EQ(store.ModelList().size(), 1);
    // Loading keeps the text as it stands, including the blank.
    EXPECT_EQ(store.ModelList()[0].Temperature, QStringLiteral(" 0.70"));
    store.SaveModels();
    EXPECT_TRUE(readFile(store.ModelsFile()).contains("\"temperature\": 0.70,\r\n"));
    // Saving also puts the cleaned text back into the list, so the entry in memory agrees with the
    // file.
    EXPECT_EQ(store.ModelList()[0].Temperature, QStringLiteral("0.70"));
}

// Typed text is trimmed and brought into a form that JSON allows: a plus sign goes, .5 gains a
// zero, 5. loses its point and 007 its zeros. An exponent is kept as typed, so 1.5E+2 is not
// changed to 150. A decimal comma, NaN and blank text are refused.
TEST(ModelStore, Temperature_IsCheckedAndWrittenAsAJsonNumber)
{
    const struct
    {
        const char *typed;
        const char *written; // nullptr: refused
    } cases[] = {
        {"0.1", "0.1"},       {" 1.25 ", "1.25"}, {"-0.5", "-0.5"}, {"2", "2"},         {"+0.5", "0.5"},
        {".5", "0.5"},        {"-.5", "-0.5"},    {"5.", "5"},      {"007", "7"},       {"1e-3", "1e-3"},
        {"1.5E+2", "1.5E+2"}, {"", nullptr},      {"   ", nullptr}, {"0,5", nullptr},   {"abc", nullptr},
        {".", nullptr},       {"1e", nullptr},    {"--1", nullptr}, {"1.2.3", nullptr}, {"NaN", nullptr},
    };
    for (const auto &c : cases) {
        TempFolder folder;
        ModelStore store(folder.file(QStringLiteral("models.json")));
        // Writes the presets first, so there is a good file to compare with and an entry at index
        // 2 to replace.
        store.LoadModels();
        const QByteArray before = readFile(store.ModelsFile());
        TModelConfig m = model(QStringLiteral("T"));
        m.Temperature = QString::fromLatin1(c.typed);
        store.UpdateModel(2, m);
        if (!c.written) {
            try {
                store.SaveModels();
                ADD_FAILURE() << "accepted " << c.typed;
            } catch (const AppError &e) {
                // The message quotes the trimmed text, so three blanks are reported as an empty
                // pair of quotes.
                EXPECT_EQ(e.message(), QStringLiteral("'%1' is not a valid floating point value")
                                           .arg(QString::fromLatin1(c.typed).trimmed()));
            }
            // A refused value must be noticed before anything is written, so the file keeps its
            // earlier bytes although the list has already changed.
            EXPECT_EQ(readFile(store.ModelsFile()), before) << c.typed;
            // The entry keeps exactly what was typed, blanks included, so the user can correct it.
            EXPECT_EQ(store.ModelList()[2].Temperature, QString::fromLatin1(c.typed)) << c.typed;
            continue;
        }
        store.SaveModels();
        EXPECT_TRUE(readFile(store.ModelsFile()).contains(QByteArray("\"temperature\": ") + c.written + ",\r\n"))
            << c.typed;
        // A fresh store proves that the written form is valid JSON and comes back as the same
        // text.
        ModelStore again(store.ModelsFile());
        again.LoadModels();
        ASSERT_EQ(again.ModelList().size(), 5) << c.typed;
        EXPECT_EQ(again.ModelList()[2].Temperature, QString::fromLatin1(c.written)) << c.typed;
    }
}

// The folder named missing does not exist, so the file cannot be created. The exception must name
// the path, and FAIL catches the case where the save returns normally.
TEST(ModelStore, WriteFailure_ThrowsWithThePath)
{
    TempFolder folder;
    ModelStore store(folder.file(QStringLiteral("missing/models.json")));
    store.AddModel(model(QStringLiteral("A")));
    try {
        store.SaveModels();
        FAIL() << "no error";
    } catch (const AppError &e) {
        EXPECT_TRUE(e.message().contains(store.ModelsFile())) << e.message().toStdString();
    }
}

// Every row starts from the list ABCD, so index 3 is the last valid one and 4 the first beyond it.
// Indexes out of range change nothing and raise no error.
TEST(ModelStore, ListOperations_MoveEntriesAsDescribed)
{
    using Op = void (*)(ModelStore &);
    const struct
    {
        const char *name;
        // The lambdas capture nothing, so they convert to plain function pointers.
        Op op;
        // Swapping exchanges just two entries, so 0 and 3 give DBCA. Moving to the top or bottom
        // shifts the ones in between: index 2 to the top gives CABD, index 1 to the bottom ACDB.
        const char *result;
    } cases[] = {
        {"add", [](ModelStore &s) { s.AddModel(model(QStringLiteral("E"))); }, "ABCDE"},
        {"update", [](ModelStore &s) { s.UpdateModel(1, model(QStringLiteral("X"))); }, "AXCD"},
        {"update out of range", [](ModelStore &s) { s.UpdateModel(4, model(QStringLiteral("X"))); }, "ABCD"},
        {"update negative", [](ModelStore &s) { s.UpdateModel(-1, model(QStringLiteral("X"))); }, "ABCD"},
        {"delete", [](ModelStore &s) { s.DeleteModel(1); }, "ACD"},
        {"delete out of range", [](ModelStore &s) { s.DeleteModel(4); }, "ABCD"},
        {"swap", [](ModelStore &s) { s.SwapModels(0, 3); }, "DBCA"},
        {"swap out of range", [](ModelStore &s) { s.SwapModels(0, 4); }, "ABCD"},
        {"up", [](ModelStore &s) { s.MoveModelUp(2); }, "ACBD"},
        {"up on the first", [](ModelStore &s) { s.MoveModelUp(0); }, "ABCD"},
        {"down", [](ModelStore &s) { s.MoveModelDown(1); }, "ACBD"},
        {"down on the last", [](ModelStore &s) { s.MoveModelDown(3); }, "ABCD"},
        {"down out of range", [](ModelStore &s) { s.MoveModelDown(-1); }, "ABCD"},
        {"to top", [](ModelStore &s) { s.MoveModelToTop(2); }, "CABD"},
        {"to top out of range", [](ModelStore &s) { s.MoveModelToTop(7); }, "ABCD"},
        {"to bottom", [](ModelStore &s) { s.MoveModelToBottom(1); }, "ACDB"},
        {"to bottom on the last", [](ModelStore &s) { s.MoveModelToBottom(3); }, "ABCD"},
        {"to bottom out of range", [](ModelStore &s) { s.MoveModelToBottom(-1); }, "ABCD"},
    };
    for (const auto &c : cases) {
        // A new store for each row keeps the operations independent. Nothing is loaded or saved
        // here, so the path only fills the parameter.
        ModelStore store(QStringLiteral("unused"));
        for (const char *n : {"A", "B", "C", "D"}) {
            store.AddModel(model(QString::fromLatin1(n)));
        }
        c.op(store);
        EXPECT_EQ(names(store).join(QString()), QString::fromLatin1(c.result)) << c.name;
    }
}

// The comparison respects case and does not trim. Beta stands at 2 and 3, and the lower index is
// returned; beta at 1 does not match. Without a match the result is -1.
TEST(ModelStore, FindModelIndex_MatchesTheFirstExactName)
{
    ModelStore store(QStringLiteral("unused"));
    for (const char *n : {"Alpha", "beta", "Beta", "Beta"}) {
        store.AddModel(model(QString::fromLatin1(n)));
    }
    EXPECT_EQ(store.FindModelIndex(QStringLiteral("Beta")), 2);
    EXPECT_EQ(store.FindModelIndex(QStringLiteral("alpha")), -1);
    EXPECT_EQ(store.FindModelIndex(QStringLiteral("Alpha ")), -1);
    EXPECT_EQ(store.FindModelIndex(QString()), -1);
}

} // namespace

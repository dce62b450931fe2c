// The optional members of models.json for the protocol and streaming, and the key field's
// references: files without them mean what they always meant, files with them keep them.
#include "config/keyreference.h"
#include "config/modelstore.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

namespace {

using testsupport::readFile;
using testsupport::TempFolder;
using testsupport::writeFile;

// Checks that ModelStore reads and writes the optional "api" and "stream" members of a model
// entry, and that key field texts are told apart by form. The store tests each use a file in their
// own TempFolder and compare either the bytes or the loaded entries. OlderFile has a byte order
// mark, CRLF line ends and neither optional member, so it serves both as input and as the exact
// output a save must give.
const QByteArray OlderFile = "\xEF\xBB\xBF[\r\n"
                             "  {\r\n"
                             "    \"name\": \"Local\",\r\n"
                             "    \"apiUrl\": \"http://127.0.0.1:8080\",\r\n"
                             "    \"apiKey\": \"env:LOCAL_KEY\",\r\n"
                             "    \"apiModel\": \"m\",\r\n"
                             "    \"temperature\": 0.1,\r\n"
                             "    \"maxTokens\": 10,\r\n"
                             "    \"connectionTimeout\": 10,\r\n"
                             "    \"responseTimeout\": 120\r\n"
                             "  }\r\n"
                             "]";

TEST(ModelChoices, FileWithoutTheMembers_MeansAutomaticAndUnstreamed_AndIsWrittenBackByteForByte)
{
    TempFolder folder;
    const QString file = folder.file(QStringLiteral("models.json"));
    writeFile(file, OlderFile);
    ModelStore store(file);
    store.LoadModels();
    // Ends the test here if the load gave no entry, since at(0) below needs one.
    ASSERT_EQ(store.ModelList().size(), 1);
    EXPECT_EQ(store.ModelList().at(0).Api, ApiChoice::Automatic);
    EXPECT_FALSE(store.ModelList().at(0).Stream);
    store.SaveModels();
    EXPECT_EQ(readFile(file), OlderFile);
}

TEST(ModelChoices, EachChoiceAndStreaming_SurviveASaveAndLoad)
{
    TempFolder folder;
    const QString file = folder.file(QStringLiteral("models.json"));
    ModelStore store(file);
    for (const ApiChoice choice : apiChoices()) {
        TModelConfig model{apiChoiceCaption(choice), QStringLiteral("http://x"), QStringLiteral("keyring:"),
                           QStringLiteral("m"), QStringLiteral("0.1"), 10, 10, 120};
        model.Api = choice;
        // One choice alone streams, so the list mixes entries with and without streaming.
        model.Stream = choice == ApiChoice::OpenAIChatCompletions;
        store.AddModel(model);
    }
    store.SaveModels();
    const QByteArray written = readFile(file);
    // Four of the entries carry the member, so a choice added to apiChoices() raises this count.
    EXPECT_EQ(written.count("\"api\": "), 4); // Automatic is never written
    EXPECT_TRUE(written.contains("\"api\": \"gemini-chat-completions\""));
    EXPECT_TRUE(written.contains("\"api\": \"chat-completions\",\r\n    \"stream\": true\r\n"));

    ModelStore reread(file);
    reread.LoadModels();
    // Compares whole entries, so the Automatic one, saved without "api", must also load as
    // Automatic.
    EXPECT_EQ(reread.ModelList(), store.ModelList());
}

TEST(ModelChoices, UnknownValues_ReadAsTheirDefaultsAndKeepTheEntry)
{
    TempFolder folder;
    const QString file = folder.file(QStringLiteral("models.json"));
    QByteArray newer = OlderFile;
    // The search text must match OlderFile exactly, because replace() changes nothing when it
    // finds no match. "stream" gets a text instead of a boolean here.
    newer.replace("\"responseTimeout\": 120", "\"responseTimeout\": 120, \"api\": \"gemini-native\", \"stream\": \"yes\"");
    writeFile(file, newer);
    ModelStore store(file);
    store.LoadModels();
    ASSERT_EQ(store.ModelList().size(), 1);
    EXPECT_EQ(store.ModelList().at(0).Api, ApiChoice::Automatic);
    EXPECT_FALSE(store.ModelList().at(0).Stream);
}

TEST(KeyReferences, FieldForms_AreReadAndListedWithoutTheKey)
{
    // Forms are matched exactly: "ENV:X" fails on its capitals and "keyring:extra" on the text
    // after the colon, so both count as InFile. Of the InFile rows, "sk-proj-123" is listed as
    // "(in models.json)" instead of its own text, while "API_KEY" and an empty field give "-".
    const struct
    {
        const char *field;
        KeyReference::Kind kind;
        const char *name;
        const char *listed;
    } cases[] = {
        {"env:OPENAI_API_KEY", KeyReference::Kind::Environment, "OPENAI_API_KEY", "env:OPENAI_API_KEY"},
        {"keyring:", KeyReference::Kind::Keyring, "", "keyring:"},
        {"sk-proj-123", KeyReference::Kind::InFile, "", "(in models.json)"},
        {"ENV:X", KeyReference::Kind::InFile, "", "(in models.json)"},
        {"keyring:extra", KeyReference::Kind::InFile, "", "(in models.json)"},
        {"API_KEY", KeyReference::Kind::InFile, "", "-"},
        {"", KeyReference::Kind::InFile, "", "-"},
    };
    for (const auto &c : cases) {
        const KeyReference reference = keyReference(QString::fromUtf8(c.field));
        EXPECT_EQ(reference.kind, c.kind) << c.field;
        EXPECT_EQ(reference.name, QString::fromUtf8(c.name)) << c.field;
        EXPECT_EQ(keyFieldForListing(QString::fromUtf8(c.field)), QString::fromUtf8(c.listed)) << c.field;
    }
}

} // namespace

// The Models tab's service settings: the protocol box and "Stream answers" saved and loaded, model
// listing that follows the chosen protocol and reads env: keys, and a keyring that is not there.
#include "config/modelstore.h"
#include "tests/ai/loopbackserver.h"
#include "tests/support/testsupport.h"
#include "ui/dialogs.h"
#include "ui/modelnames.h"
#include "ui/modelstab.h"

#include <gtest/gtest.h>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

namespace {

using testsupport::TempFolder;

// Each test has an empty store in a temporary folder and a tab working on it. A test fills the
// editor with newModel(), clicks a button, then checks the recorded dialogs, the store in memory
// and, through saved(), the file. Members are built in the order declared, which matters because
// the tab refers to modelNames and both refer to the store.
class ModelsTabServicesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The recorded dialogs are kept outside the fixture, so those of an earlier test would
        // otherwise be counted in this one.
        Dialogs::clearShownDialogs();
        tab.show();
    }

    template <typename T> T *child(const char *name)
    {
        T *widget = tab.findChild<T *>(QLatin1StringView(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QLineEdit *field(const char *name) { return child<QLineEdit>(name); }
    // Looking for QAbstractButton finds push buttons and tool buttons alike, since findChild also
    // matches derived classes.
    void click(const char *button) { QTest::mouseClick(child<QAbstractButton>(button), Qt::LeftButton); }
    // findText() gives -1 for a caption the box lacks, which clears the selection and fails the
    // check below.
    void chooseApi(const QString &caption)
    {
        auto *box = child<QComboBox>("cmbAPI");
        box->setCurrentIndex(box->findText(caption));
        ASSERT_GE(box->currentIndex(), 0) << caption.toStdString();
    }
    // Fills in just the fields a save needs. The protocol, streaming and the numbers keep what
    // "New Model" sets.
    void newModel(const QString &url, const QString &key)
    {
        click("ButtonNewModel");
        field("edtName")->setText(QStringLiteral("Service"));
        field("edtAPIURL")->setText(url);
        field("edtAPIKey")->setText(key);
        child<QComboBox>("cmbModel")->setEditText(QStringLiteral("m"));
    }
    // Read by a second store from the file, so the result shows what was really written and not
    // what the tab's own store holds.
    QList<TModelConfig> saved()
    {
        ModelStore reread(store.ModelsFile());
        reread.LoadModels();
        return reread.ModelList();
    }

    TempFolder folder;
    ModelStore store{folder.file(QStringLiteral("models.json"))};
    ModelNames modelNames{store};
    ModelsTab tab{store, modelNames};
};

TEST_F(ModelsTabServicesTest, ProtocolAndStreaming_AreSavedAndLoadedBack)
{
    auto *api = child<QComboBox>("cmbAPI");
    EXPECT_EQ(api->count(), 5);
    EXPECT_EQ(api->itemText(4), QStringLiteral("Gemini (OpenAI-compatible)"));
    EXPECT_EQ(api->itemText(0), QStringLiteral("Automatic"));
    newModel(QStringLiteral("https://api.deepseek.com"), QStringLiteral("env:DEEPSEEK_API_KEY"));
    EXPECT_EQ(api->currentText(), QStringLiteral("Automatic"));
    chooseApi(QStringLiteral("OpenAI Chat Completions"));
    child<QCheckBox>("chkStreamAnswers")->setChecked(true);
    click("ButtonSaveModel");

    EXPECT_TRUE(Dialogs::shownDialogs().isEmpty());
    ASSERT_EQ(saved().size(), 1);
    EXPECT_EQ(saved().at(0).Api, ApiChoice::OpenAIChatCompletions);
    EXPECT_TRUE(saved().at(0).Stream);
    // The reference itself is stored, not the value of the variable it names.
    EXPECT_EQ(saved().at(0).APIKey, QStringLiteral("env:DEEPSEEK_API_KEY"));

    // Resetting the editor in between makes sure that the values seen after editModel() come from
    // the stored model and not from widgets left as they were.
    click("ButtonNewModel");
    EXPECT_EQ(api->currentText(), QStringLiteral("Automatic"));
    EXPECT_FALSE(child<QCheckBox>("chkStreamAnswers")->isChecked());
    tab.editModel(0);
    EXPECT_EQ(api->currentText(), QStringLiteral("OpenAI Chat Completions"));
    EXPECT_TRUE(child<QCheckBox>("chkStreamAnswers")->isChecked());
}

TEST_F(ModelsTabServicesTest, ListingModels_FollowsTheChosenProtocolAndReadsAnEnvKey)
{
    testsupport::LoopbackServer server;
    server.reply("/gateway/v1/models", {200, R"({"data": [{"id": "claude-x"}]})"});
    qputenv("PW_GATEWAY_KEY", "sk-gateway");
    // The address ends with a slash, yet the request must go to /gateway/v1/models without
    // doubling it.
    newModel(server.url() + QStringLiteral("/gateway/"), QStringLiteral("env:PW_GATEWAY_KEY"));
    chooseApi(QStringLiteral("Anthropic Messages"));

    click("ButtonListModels");
    // The variable has to exist while the click is handled, since that is when the key is read. It
    // is removed at once so that later tests do not see it.
    qunsetenv("PW_GATEWAY_KEY");

    EXPECT_TRUE(Dialogs::shownDialogs().isEmpty());
    const testsupport::RecordedRequest request = server.onlyRequest();
    EXPECT_EQ(request.path, "/gateway/v1/models"); // the address's path kept, as the requests keep it
    EXPECT_EQ(request.header("x-api-key").second, "sk-gateway");
    EXPECT_EQ(request.header("anthropic-version").second, "2023-06-01");
    // The first member of the pair tells whether the header was sent. The Anthropic protocol
    // carries its key in x-api-key instead.
    EXPECT_FALSE(request.header("Authorization").first);
    EXPECT_EQ(child<QComboBox>("cmbModel")->itemText(0), QStringLiteral("claude-x"));
}

TEST_F(ModelsTabServicesTest, KeepInKeyringWithoutAKeyring_SaysSoNamesEnvAndSavesNothing)
{
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    // No socket exists at this path in the temporary folder, so no keyring can be reached, even on
    // a desktop that has one running.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + folder.file(QStringLiteral("no-bus")).toUtf8());
    newModel(QStringLiteral("https://api.mistral.ai"), QStringLiteral("sk-typed-key"));
    child<QCheckBox>("chkKeyringKey")->setChecked(true);

    click("ButtonSaveModel");
    // Put back before the first ASSERT, which may leave the test early.
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus);

    ASSERT_EQ(Dialogs::shownDialogs().size(), 1);
    const Dialogs::ShownDialog &shown = Dialogs::shownDialogs().constFirst();
    EXPECT_EQ(shown.windowCaption, QStringLiteral("ERROR"));
    EXPECT_TRUE(shown.message.contains(QStringLiteral("env:NAME"))) << shown.message.toStdString();
    // An error text may be copied or shown to others, so the key must not appear in it.
    EXPECT_FALSE(shown.message.contains(QStringLiteral("sk-typed-key")));
    EXPECT_TRUE(store.ModelList().isEmpty());
    EXPECT_FALSE(QFile::exists(store.ModelsFile()));
    EXPECT_EQ(field("edtAPIKey")->text(), QStringLiteral("sk-typed-key")); // nothing the user typed is lost
}

} // namespace

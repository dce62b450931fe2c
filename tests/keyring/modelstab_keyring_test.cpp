// Keys kept in the system keyring, against a real Secret Service of the test's own: stored from the
// Models tab's "Keep key in the system keyring", moved with a renamed model, removed with a deleted
// one (from the tab and by "models remove"), read by the built program's run and sent to the service,
// never written anywhere else; a locked keyring fails the run, saying it may be locked and naming env:
// as the way out.
#include "config/modelstore.h"
#include "tests/cli/clifixture.h"
#include "tests/support/secretservice.h"
#include "ui/dialogs.h"
#include "ui/modelnames.h"
#include "ui/modelstab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QTreeView>

namespace {

const QString Keyring = QStringLiteral("Promptwright"); // the program's service name in the store

class KeyringTest : public CliTest
{
protected:
    void SetUp() override
    {
        QString whyNot;
        m_service = testsupport::PrivateSecretService::shared(&whyNot);
        if (m_service == nullptr) {
            GTEST_SKIP() << "No Secret Service of the test's own: " << whyNot.toStdString();
        }
        // This process's keyring calls and the programs it starts use the private bus only.
        m_userBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_service->busAddress().toUtf8());
        m_environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_service->busAddress());
        Dialogs::clearShownDialogs();
        m_tab.show();
    }
    void TearDown() override
    {
        if (m_service != nullptr) {
            qputenv("DBUS_SESSION_BUS_ADDRESS", m_userBus);
        }
    }

    template <typename T> T *child(const char *name)
    {
        T *widget = m_tab.findChild<T *>(QLatin1StringView(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QLineEdit *field(const char *name) { return child<QLineEdit>(name); }
    void click(const char *button) { QTest::mouseClick(child<QAbstractButton>(button), Qt::LeftButton); }

    // A new model whose key the tab keeps in the keyring.
    void saveKeptInKeyring(const QString &name, const QString &url, const QString &key)
    {
        click("ButtonNewModel");
        field("edtName")->setText(name);
        field("edtAPIURL")->setText(url);
        field("edtAPIKey")->setText(key);
        child<QComboBox>("cmbModel")->setEditText(QStringLiteral("m"));
        child<QCheckBox>("chkKeyringKey")->setChecked(true);
        click("ButtonSaveModel");
    }

    // The entry as the store holds it: QtKeychain keeps the key's bytes in base64.
    std::optional<QByteArray> entry(const QString &model) const
    {
        const std::optional<QByteArray> stored = m_service->lookup(Keyring, model);
        return stored ? std::optional(QByteArray::fromBase64(*stored)) : std::nullopt;
    }

    CommandResult run(const QString &model)
    {
        return promptwright({QStringLiteral("run"), QStringLiteral("--model"), model, QStringLiteral("--data"), data(),
                             QStringLiteral("Say hi")});
    }

    testsupport::PrivateSecretService *m_service = nullptr;
    QByteArray m_userBus;
    ModelStore m_store{file(QStringLiteral("models.json"))};
    ModelNames m_modelNames{m_store};
    ModelsTab m_tab{m_store, m_modelNames};
};

TEST_F(KeyringTest, KeyKeptFromTheModelsTab_IsOnlyInTheStoreAndRunSendsIt)
{
    testsupport::LoopbackServer server;
    server.reply({200, ResponsesAnswer});
    saveKeptInKeyring(QStringLiteral("Kept"), server.url(), QStringLiteral("sk-kept-in-the-keyring"));

    EXPECT_TRUE(Dialogs::shownDialogs().isEmpty());
    EXPECT_TRUE(field("edtAPIKey")->text().isEmpty());
    EXPECT_EQ(entry(QStringLiteral("Kept")), QByteArray("sk-kept-in-the-keyring"));
    const QByteArray models = testsupport::readFile(m_store.ModelsFile());
    EXPECT_TRUE(models.contains("\"keyring:\"")) << models.toStdString();

    const CommandResult result = run(QStringLiteral("Kept"));
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_EQ(result.out, "Hello there\n");
    EXPECT_EQ(server.onlyRequest().header("Authorization").second, "Bearer sk-kept-in-the-keyring");
    ASSERT_EQ(records().size(), 1);
    for (const QByteArray &text :
         {models, result.out, result.err, testsupport::readFile(file(QStringLiteral("runs.jsonl")))}) {
        EXPECT_FALSE(text.contains("sk-kept-in-the-keyring"));
    }
}

TEST_F(KeyringTest, RenamedModel_TakesItsEntryAlong)
{
    testsupport::LoopbackServer server;
    server.reply({200, ResponsesAnswer});
    saveKeptInKeyring(QStringLiteral("Before"), server.url(), QStringLiteral("sk-renamed-model"));
    ASSERT_EQ(entry(QStringLiteral("Before")), QByteArray("sk-renamed-model"));

    m_tab.editModel(0);
    EXPECT_TRUE(field("edtAPIKey")->text().isEmpty()); // the key box never shows a kept key
    EXPECT_TRUE(child<QCheckBox>("chkKeyringKey")->isChecked());
    field("edtName")->setText(QStringLiteral("After"));
    click("ButtonSaveModel");

    EXPECT_TRUE(Dialogs::shownDialogs().isEmpty());
    EXPECT_EQ(entry(QStringLiteral("After")), QByteArray("sk-renamed-model"));
    EXPECT_EQ(entry(QStringLiteral("Before")), std::nullopt);
    const CommandResult result = run(QStringLiteral("After"));
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_EQ(server.onlyRequest().header("Authorization").second, "Bearer sk-renamed-model");
}

TEST_F(KeyringTest, DeletedModel_TakesItsEntryAlong_FromTheTabAndFromModelsRemove)
{
    for (const char *name : {"Tab", "Command", "Stays"}) {
        saveKeptInKeyring(QString::fromLatin1(name), QStringLiteral("http://127.0.0.1:9"),
                          QStringLiteral("sk-") + QString::fromLatin1(name));
    }
    ASSERT_EQ(entry(QStringLiteral("Tab")), QByteArray("sk-Tab"));

    m_tab.editModel(0);
    Dialogs::clearShownDialogs();
    Dialogs::setNextAnswer(Dialogs::mrYes);
    click("ButtonDeleteModel");
    ASSERT_EQ(Dialogs::shownDialogs().size(), 1); // the question, and no warning after it
    EXPECT_EQ(m_store.FindModelIndex(QStringLiteral("Tab")), -1);
    EXPECT_EQ(entry(QStringLiteral("Tab")), std::nullopt);

    const CommandResult removed = promptwright({QStringLiteral("models"), QStringLiteral("remove"),
                                                QStringLiteral("Command"), QStringLiteral("--data"), data()});
    EXPECT_EQ(removed.exitCode, 0) << removed.err.toStdString();
    EXPECT_TRUE(removed.err.isEmpty()) << removed.err.toStdString();
    EXPECT_EQ(entry(QStringLiteral("Command")), std::nullopt);

    EXPECT_EQ(entry(QStringLiteral("Stays")), QByteArray("sk-Stays"));
}

TEST_F(KeyringTest, ModelsRemoveWithoutAKeyring_RemovesTheModelAndSaysTheKeyStayed)
{
    saveKeptInKeyring(QStringLiteral("Orphan"), QStringLiteral("http://127.0.0.1:9"), QStringLiteral("sk-orphan"));
    ASSERT_EQ(entry(QStringLiteral("Orphan")), QByteArray("sk-orphan"));

    m_environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bus"));
    const CommandResult removed = promptwright({QStringLiteral("models"), QStringLiteral("remove"),
                                                QStringLiteral("Orphan"), QStringLiteral("--data"), data()});

    EXPECT_EQ(removed.exitCode, 0) << removed.err.toStdString();
    EXPECT_TRUE(removed.err.startsWith("promptwright models: The model was removed, but its key could not be removed "
                                       "from the system keyring: "))
        << removed.err.toStdString();
    EXPECT_FALSE(testsupport::readFile(m_store.ModelsFile()).contains("Orphan"));
    EXPECT_EQ(entry(QStringLiteral("Orphan")), QByteArray("sk-orphan"));
}

TEST_F(KeyringTest, LockedKeyring_FailsTheRunSayingItMayBeLockedAndNamingEnv)
{
    testsupport::LoopbackServer server;
    server.reply({200, ResponsesAnswer});
    saveKeptInKeyring(QStringLiteral("Locked"), server.url(), QStringLiteral("sk-locked-away"));
    ASSERT_TRUE(m_service->lockLoginKeyring());
    // No prompt can unlock it here, as on a server: the store answers as if it held no entry.
    const CommandResult locked = run(QStringLiteral("Locked"));
    ASSERT_TRUE(m_service->unlockLoginKeyring());

    EXPECT_EQ(locked.exitCode, 1);
    EXPECT_TRUE(locked.err.startsWith("promptwright run: The system keyring gave no key for the model \"Locked\""))
        << locked.err.toStdString();
    EXPECT_TRUE(locked.err.contains("or it is locked. Unlock the keyring")) << locked.err.toStdString();
    EXPECT_TRUE(locked.err.contains("write env:NAME")) << locked.err.toStdString();
    EXPECT_TRUE(server.requests().empty());
    ASSERT_EQ(records().size(), 1);
    EXPECT_EQ(records().at(0).value(QStringLiteral("status")).toString(), QStringLiteral("Failed"));

    // The key was there all along: unlocked, the same model runs with it.
    const CommandResult unlocked = run(QStringLiteral("Locked"));
    EXPECT_EQ(unlocked.exitCode, 0) << unlocked.err.toStdString();
    EXPECT_EQ(server.onlyRequest().header("Authorization").second, "Bearer sk-locked-away");
}

} // namespace

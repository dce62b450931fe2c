// The keyring module beside a copied program: with it a key kept in the keyring is asked of the
// secret store (none answers here), without it the run says that the module is missing; either way
// the run fails before anything is sent and names env:NAME as the way out.
#include "tests/cli/clifixture.h"

#include <QFileInfo>

namespace {

struct ModuleCase
{
    const char *name;
    bool withModule;
    const char *reason; // what the message says about the module; empty: nothing
};

class KeyringModuleTest : public CliTest, public ::testing::WithParamInterface<ModuleCase>
{
};

TEST_P(KeyringModuleTest, KeyringKey_FailsBeforeSendingAndSaysWhy)
{
    const ModuleCase &kase = GetParam();
    testsupport::TempFolder install;
    const QFileInfo program(QString::fromUtf8(PW_PROGRAM_FILE));
    QStringList names{program.fileName()};
    if (kase.withModule) {
        names.append(QStringLiteral("promptwright-keyring.so"));
    }
    for (const QString &name : names) {
        ASSERT_TRUE(QFile::copy(program.dir().filePath(name), install.file(name))) << name.toStdString();
    }
    QFile::setPermissions(install.file(program.fileName()), QFile::ReadOwner | QFile::ExeOwner);

    testsupport::LoopbackServer server;
    server.reply({200, ResponsesAnswer});
    writeModel(QStringLiteral("Local"), server.url(), QStringLiteral("keyring:"));

    QProcess process;
    QProcessEnvironment env = headless();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    // Never the desktop's own secret store: a session bus that is not there.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
               QStringLiteral("unix:path=") + file(QStringLiteral("no-bus")));
    process.setProcessEnvironment(env);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(install.file(program.fileName()),
                  {QStringLiteral("run"), QStringLiteral("-m"), QStringLiteral("Local"), QStringLiteral("-d"), data(),
                   QStringLiteral("Say hi")});
    ASSERT_TRUE(process.waitForFinished(60000));
    const QByteArray err = process.readAllStandardError();

    EXPECT_EQ(process.exitCode(), 1) << err.toStdString();
    EXPECT_TRUE(err.startsWith("promptwright run: The key of the model \"Local\" is kept in the system keyring"))
        << err.toStdString();
    EXPECT_TRUE(err.contains("env:NAME")) << err.toStdString();
    if (*kase.reason != '\0') {
        EXPECT_TRUE(err.contains(kase.reason)) << err.toStdString();
    } else {
        EXPECT_FALSE(err.contains("keyring module")) << err.toStdString();
    }
    EXPECT_TRUE(server.requests().empty());
}

INSTANTIATE_TEST_SUITE_P(Copies, KeyringModuleTest,
                         ::testing::Values(ModuleCase{"ModuleBesideTheProgram", true, ""},
                                           ModuleCase{"NoModule", false,
                                                      "(the keyring module promptwright-keyring.so was not found)"}),
                         [](const ::testing::TestParamInfo<ModuleCase> &info) { return std::string(info.param.name); });

} // namespace

// The program started with no command: the window module is found beside the program and the window
// opens from a portable folder, also when settings.ini cannot be written there.
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

namespace {

using testsupport::TempFolder;
using testsupport::waitUntil;

class ProgramTest : public ::testing::TestWithParam<bool>
{
protected:
    // A portable copy of the built program: its data files then go beside it.
    void SetUp() override
    {
        const QFileInfo program(QString::fromUtf8(PW_PROGRAM_FILE));
        for (const QString &name : {program.fileName(), QStringLiteral("promptwright-window.so"),
                                    QStringLiteral("promptwright-webview.so")}) {
            ASSERT_TRUE(QFile::copy(program.dir().filePath(name), m_folder.file(name))) << name.toStdString();
        }
        QFile::setPermissions(m_folder.file(program.fileName()), QFile::ReadOwner | QFile::ExeOwner);
        m_program = m_folder.file(program.fileName());
    }

    TempFolder m_folder;
    TempFolder m_runtime;
    QString m_program;
};

TEST_P(ProgramTest, NoCommand_OpensTheWindowFromAPortableFolder)
{
    const bool settingsBlocked = GetParam();
    if (settingsBlocked) {
        QDir(m_folder.path()).mkdir(QStringLiteral("settings.ini")); // settings.ini cannot be written
    }
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_runtime.file(QStringLiteral("config")));
    process.setProcessEnvironment(env);
    process.start(m_program, {});
    ASSERT_TRUE(process.waitForStarted());

    // The window's start-up seeds models.json beside the program, then the program keeps running.
    EXPECT_TRUE(waitUntil([&] { return QFile::exists(m_folder.file(QStringLiteral("models.json"))); }, 30000))
        << process.readAllStandardError().toStdString();
    EXPECT_FALSE(process.waitForFinished(1500)) << process.readAllStandardError().toStdString();
    process.terminate();
    process.waitForFinished(10000);
}

INSTANTIATE_TEST_SUITE_P(Settings, ProgramTest, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "SettingsIniIsAFolder" : "FreshFolder"; });

} // namespace

// A copy of the program folder (the program and its two modules side by side) runs a browser capture
// with its own browser module, keeps the browser's stored data in its own folder, and without the
// module fails the run at once, saying why.
#include "tests/cli/clifixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

using testsupport::CannedReply;
using testsupport::LoopbackServer;
using testsupport::TempFolder;

namespace {

// Every file below folder, as paths relative to it.
QStringList filesBelow(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files.append(QDir(folder).relativeFilePath(it.next()));
    }
    return files;
}

class PortableFolderTest : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        const QFileInfo program(QString::fromUtf8(PW_PROGRAM_FILE));
        QStringList names{program.fileName(), QStringLiteral("promptwright-window.so")};
        if (withBrowserModule()) {
            names.append(QStringLiteral("promptwright-webview.so"));
        }
        for (const QString &name : names) {
            ASSERT_TRUE(QFile::copy(program.dir().filePath(name), m_program.file(name))) << name.toStdString();
        }
        m_programFile = m_program.file(program.fileName());
        QFile::setPermissions(m_programFile, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        m_server.reply(CannedReply{200, ResponsesAnswer});
        m_server.reply("/page", CannedReply{200, "<html><body>Opening hours 9 to 5</body></html>", "text/html"});
        ModelStore store(m_program.file(QStringLiteral("models.json")));
        store.AddModel(TModelConfig{QStringLiteral("Local"), m_server.url(), QStringLiteral("key"),
                                    QStringLiteral("tiny"), QStringLiteral("0.5"), 100, 5, 10});
        store.SaveModels();
    }

    bool withBrowserModule() const { return GetParam(); }

    CommandResult run(const QStringList &arguments)
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.webenginecontext.info=false"));
        // A home of its own, to see what lands in it.
        env.insert(QStringLiteral("HOME"), m_home.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_home.file(QStringLiteral(".local/share")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.file(QStringLiteral(".cache")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.file(QStringLiteral(".config")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(m_home.path());
        // Nothing piped: with an open standard input the run would wait for text to add to the prompt.
        process.setStandardInputFile(QProcess::nullDevice());
        process.start(m_programFile, arguments);
        CommandResult result;
        if (!process.waitForFinished(90000)) {
            process.kill();
            process.waitForFinished();
            return result;
        }
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = process.readAllStandardOutput();
        result.err = process.readAllStandardError();
        return result;
    }

    TempFolder m_program;
    TempFolder m_home;
    TempFolder m_runtime;
    QString m_programFile;
    LoopbackServer m_server;
};

TEST_P(PortableFolderTest, BrowserMarker_UsesTheModuleBesideTheProgramOrFailsAtOnceWithTheReason)
{
    const QStringList before = filesBelow(m_program.path());
    const CommandResult result = run({QStringLiteral("run"), QStringLiteral("--model"), QStringLiteral("Local"),
                                      QStringLiteral("[BROWSER=%1/page]").arg(m_server.url())});

    bool asked = false;
    for (const testsupport::RecordedRequest &request : m_server.requests()) {
        asked = asked || request.method == "POST";
    }
    if (withBrowserModule()) {
        EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
        EXPECT_EQ(result.out, "Hello there\n");
        ASSERT_TRUE(asked);
        EXPECT_NE(m_server.requests().back().body.find("Opening hours 9 to 5"), std::string::npos);
        // The browser's profile and cache stay in the portable folder: nothing in the home folder.
        EXPECT_TRUE(filesBelow(m_home.path()).isEmpty())
            << filesBelow(m_home.path()).join(QLatin1Char('\n')).toStdString();
        EXPECT_GT(filesBelow(m_program.path()).size(), before.size() + 1); // more than runs.jsonl
    } else {
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_TRUE(result.err.contains("promptwright-webview.so")) << result.err.toStdString();
        EXPECT_FALSE(asked); // no empty prompt was sent after waiting for a page that never came
    }
}

INSTANTIATE_TEST_SUITE_P(BrowserModule, PortableFolderTest, ::testing::Values(true, false),
                         [](const auto &info) { return info.param ? "Beside" : "Missing"; });

} // namespace

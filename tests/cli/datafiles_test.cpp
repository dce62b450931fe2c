// The data folder's own files through the built program: a symbolic link in a data file's place is
// never written through (the run or the save fails naming the file, and the link and its target stay
// as they were), and a FIFO there is named at once instead of hanging the command.
#include "tests/cli/clifixture.h"

#include <QFileInfo>
#include <sys/stat.h>

using testsupport::CannedReply;
using testsupport::LoopbackServer;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

class DataFilesTest : public CliTest
{
protected:
    void SetUp() override
    {
        m_server.reply(CannedReply{200, ResponsesAnswer});
        writeModel(QStringLiteral("Local"), m_server.url());
    }

    CommandResult run(const QStringList &extra = {})
    {
        return promptwright(QStringList{QStringLiteral("run"), QStringLiteral("--model"), QStringLiteral("Local"),
                                        QStringLiteral("--data"), data()} +
                            extra + QStringList{QStringLiteral("hi")});
    }

    LoopbackServer m_server;
};

TEST_F(DataFilesTest, AFifoInADataFilesPlace_IsNamedAndNothingWaitsOnIt)
{
    for (const char *name : {"settings.ini", "models.json", "tasks.json", "runs.jsonl", "taskstate.json"}) {
        const QString path = file(QLatin1StringView(name));
        const QString keep = path + QStringLiteral(".kept");
        if (QFile::exists(path)) {
            ASSERT_TRUE(QFile::rename(path, keep));
        }
        ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        for (const QStringList &command :
             {QStringList{QStringLiteral("run"), QStringLiteral("--model"), QStringLiteral("Local"),
                          QStringLiteral("--data"), data(), QStringLiteral("hi")},
              QStringList{QStringLiteral("models"), QStringLiteral("--data"), data()},
              QStringList{QStringLiteral("tasks"), QStringLiteral("--data"), data()}}) {
            const CommandResult result = promptwright(command);
            EXPECT_NE(result.exitCode, 0) << name << " " << command.first().toStdString();
            EXPECT_TRUE(result.err.contains(path.toUtf8())) << name << ": " << result.err.toStdString();
            EXPECT_TRUE(result.err.contains("not a regular file")) << name << ": " << result.err.toStdString();
        }
        EXPECT_FALSE(QFileInfo(path).isFile()) << name;
        ASSERT_TRUE(QFile::remove(path));
        if (QFile::exists(keep)) {
            ASSERT_TRUE(QFile::rename(keep, path));
        }
    }
    EXPECT_EQ(run().exitCode, 0);
}

TEST_F(DataFilesTest, ALinkInADataFilesPlace_IsNeverWrittenThrough)
{
    const QByteArray precious = "root:x:0:0:root:/root:/bin/sh\n";
    const QString target = file(QStringLiteral("precious.txt"));
    // runs.jsonl: the run's line is not appended to the target, and the failure is said.
    writeFile(target, precious);
    ASSERT_TRUE(QFile::link(target, file(QStringLiteral("runs.jsonl"))));
    CommandResult result = run();
    EXPECT_TRUE(result.err.contains("runs.jsonl")) << result.err.toStdString();
    EXPECT_TRUE(result.err.contains("symbolic link")) << result.err.toStdString();
    EXPECT_EQ(readFile(target), precious);
    EXPECT_TRUE(QFileInfo(file(QStringLiteral("runs.jsonl"))).isSymLink());
    ASSERT_TRUE(QFile::remove(file(QStringLiteral("runs.jsonl"))));

    // models.json: adding a model fails naming the file, and the target keeps its text and rights.
    const QString models = file(QStringLiteral("models.json"));
    ASSERT_TRUE(QFile::remove(target));
    ASSERT_TRUE(QFile::rename(models, target));
    ASSERT_TRUE(QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ReadGroup | QFileDevice::ReadOther));
    const QByteArray modelsBefore = readFile(target);
    ASSERT_TRUE(QFile::link(target, models));
    result = promptwright({QStringLiteral("models"), QStringLiteral("add"), QStringLiteral("Second"),
                           QStringLiteral("--url"), m_server.url(), QStringLiteral("--model-id"), QStringLiteral("m"),
                           QStringLiteral("--data"), data()});
    EXPECT_NE(result.exitCode, 0);
    EXPECT_TRUE(result.err.contains(models.toUtf8())) << result.err.toStdString();
    EXPECT_EQ(readFile(target), modelsBefore);
    EXPECT_TRUE(QFileInfo(target).permissions().testFlag(QFileDevice::ReadOther));
    EXPECT_TRUE(QFileInfo(models).isSymLink());

    // settings.ini: setting the default model fails naming the file; the target keeps its text.
    const QString settings = file(QStringLiteral("settings.ini"));
    const QString elsewhere = file(QStringLiteral("other.ini"));
    writeFile(elsewhere, "[Other]\nkey=value\n");
    QFile::remove(settings);
    ASSERT_TRUE(QFile::link(elsewhere, settings));
    ASSERT_TRUE(QFile::remove(models));
    ASSERT_TRUE(QFile::rename(target, models));
    result = promptwright({QStringLiteral("models"), QStringLiteral("--default"), QStringLiteral("Local"),
                           QStringLiteral("--data"), data()});
    EXPECT_NE(result.exitCode, 0);
    EXPECT_TRUE(result.err.contains(settings.toUtf8())) << result.err.toStdString();
    EXPECT_TRUE(result.err.contains("symbolic link")) << result.err.toStdString();
    EXPECT_EQ(readFile(elsewhere), "[Other]\nkey=value\n");
    EXPECT_TRUE(QFileInfo(settings).isSymLink());
}

} // namespace

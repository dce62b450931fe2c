// Appending whole pieces to runs.jsonl and to the output files the user asked to append to, and the
// data folder's lock: a link or a FIFO is refused without waiting, a piece that does not fit leaves
// the file at its old length, and a lock another program keeps is waited for a bounded time, with
// the holder named.
#include "base/error.h"
#include "platform/appendfile.h"
#include "platform/datafolderlock.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/testsupport.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using testsupport::readFile;
using testsupport::TempFolder;
using testsupport::writeFile;

TEST(AppendWhole, ALinkIsFollowedOnlyWhenAskedAndAFifoIsRefusedAtOnce)
{
    TempFolder folder;
    const QString target = folder.file(QStringLiteral("elsewhere.txt"));
    const QString link = folder.file(QStringLiteral("runs.jsonl"));
    writeFile(target, "someone else's\n");
    ASSERT_TRUE(QFile::link(target, link));
    QString error;
    EXPECT_FALSE(appendWhole(link, "{\"status\":\"Finished\"}\n", &error));
    EXPECT_TRUE(error.contains(QStringLiteral("symbolic link"))) << error.toStdString();
    EXPECT_EQ(readFile(target), "someone else's\n");
    EXPECT_TRUE(QFileInfo(link).isSymLink());

    AppendOptions follow;
    follow.followLink = true;
    ASSERT_TRUE(appendWhole(link, "appended\n", &error, follow)) << error.toStdString();
    EXPECT_EQ(readFile(target), "someone else's\nappended\n");

    // No reader ever opens the FIFO: a blocking open would wait here for good.
    const QString fifo = folder.file(QStringLiteral("fifo.jsonl"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const AppendOptions &options : {AppendOptions{}, follow}) {
        EXPECT_FALSE(appendWhole(fifo, "line\n", &error, options));
        EXPECT_TRUE(error.contains(QStringLiteral("not a regular file"))) << error.toStdString();
    }
}

TEST(AppendWhole, APieceThatDoesNotFitIsTakenBackAndTheSystemsReasonGiven)
{
    TempFolder folder;
    const QString path = folder.file(QStringLiteral("answers.txt"));
    writeFile(path, "first answer\r\n");
    QString error;
    {
        const testsupport::ScopedFileSizeLimit limit(100);
        EXPECT_FALSE(appendWhole(path, QByteArray(500, 'x'), &error));
    }
    EXPECT_EQ(error, QStringLiteral("File too large"));
    EXPECT_EQ(readFile(path), "first answer\r\n");
    ASSERT_TRUE(appendWhole(path, "second\r\n", &error)) << error.toStdString();
    EXPECT_EQ(readFile(path), "first answer\r\nsecond\r\n");
}

// An outside `flock` on the data folder, or on runs.jsonl, that is never let go.
class OutsideLock
{
public:
    explicit OutsideLock(const QString &path)
    {
        m_holder.start(QStringLiteral("flock"), {QStringLiteral("-x"), QStringLiteral("-o"), path,
                                                 QStringLiteral("sleep"), QStringLiteral("60")});
        EXPECT_TRUE(m_holder.waitForStarted());
        // Taken once a try of our own fails.
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        const QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired() && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            ::flock(fd, LOCK_UN);
            QThread::msleep(5);
        }
        ::close(fd);
    }
    ~OutsideLock()
    {
        m_holder.kill();
        m_holder.waitForFinished();
    }
    qint64 pid() const { return m_holder.processId(); }

private:
    QProcess m_holder;
};

TEST(DataFolderLock, AnOutsideLockIsWaitedForABoundedTimeAndItsHolderNamed)
{
    TempFolder folder;
    const QString runs = folder.file(QStringLiteral("runs.jsonl"));
    writeFile(runs, "");
    {
        const OutsideLock held(folder.path());
        try {
            const DataFolderLock lock(folder.dataFolder(), 300);
            ADD_FAILURE() << "the lock was had while another program held it";
        } catch (const AppError &error) {
            const QString message = error.message();
            EXPECT_TRUE(message.contains(folder.path())) << message.toStdString();
            EXPECT_TRUE(message.contains(QStringLiteral("process %1 (flock)").arg(held.pid())))
                << message.toStdString();
            EXPECT_TRUE(message.contains(QStringLiteral("more than 1 seconds"))) << message.toStdString();
        }
    }
    EXPECT_NO_THROW(DataFolderLock(folder.dataFolder(), 300));

    const OutsideLock held(runs);
    AppendOptions options;
    options.lockWaitMs = 300;
    QString error;
    EXPECT_FALSE(appendWhole(runs, "line\n", &error, options));
    EXPECT_TRUE(error.contains(QStringLiteral("process %1 (flock)").arg(held.pid()))) << error.toStdString();
    EXPECT_EQ(readFile(runs), "");
}

} // namespace

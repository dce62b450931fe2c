// The watch on name resolution that every test process carries: it notes a name outside the machine
// and lets loopback names and addresses pass. Numeric addresses only, so nothing leaves the machine.
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>
#include <QProcess>
#include <QProcessEnvironment>

namespace {

TEST(NetworkWatch, NotesNamesOutsideTheMachineAndNoLoopbackOnes)
{
    testsupport::TempFolder folder;
    const QString log = folder.file(QStringLiteral("names.log"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(PW_RESOLVE_WATCH));
    env.insert(QStringLiteral("PW_RESOLVE_LOG"), log);
    for (const char *name : {"127.0.0.1", "127.8.9.10", "::1", "192.0.2.1", "2001:db8::1"}) {
        QProcess getent;
        getent.setProcessEnvironment(env);
        getent.start(QStringLiteral("getent"), {QStringLiteral("ahosts"), QString::fromLatin1(name)});
        ASSERT_TRUE(getent.waitForFinished(10000)) << name;
    }
    const QByteArray noted = testsupport::readFile(log);
    EXPECT_TRUE(noted.contains("resolved 192.0.2.1\n")) << noted.toStdString();
    EXPECT_TRUE(noted.contains("resolved 2001:db8::1\n")) << noted.toStdString();
    EXPECT_EQ(noted.count('\n'), 2) << noted.toStdString();
}

TEST(NetworkWatch, TestProcessesSendTheMakersAddressesToALoopbackPort)
{
    // Set by the test program's entry for itself and so for every program it starts.
    EXPECT_EQ(qgetenv("PROMPTWRIGHT_MAKER_URL"), QByteArray(testsupport::ClosedLoopbackSite));
}

} // namespace

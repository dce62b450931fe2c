/*
 * Gives tests file access, temporary folders and a wait that keeps events running. File and folder
 * trouble is reported to GoogleTest without ending the test.
 */
#include "tests/support/testsupport.h"

#include <QFile>
#include <QtCore/qtestsupport_core.h>

#include <gtest/gtest.h>

namespace testsupport {

void keepMakerAddressesOnLoopback()
{
    qputenv("PROMPTWRIGHT_MAKER_URL", ClosedLoopbackSite);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // The caller gets the same empty array as for an empty file; only this recorded failure
        // tells the two apart.
        ADD_FAILURE() << "cannot read " << path.toStdString();
        return {};
    }
    return file.readAll();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        ADD_FAILURE() << "cannot write " << path.toStdString();
    }
}

bool waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    return QTest::qWaitFor(condition, timeoutMs);
}

TempFolder::TempFolder()
{
    if (!m_dir.isValid()) {
        ADD_FAILURE() << "cannot create a temporary folder";
    }
}

} // namespace testsupport

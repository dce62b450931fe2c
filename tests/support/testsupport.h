// Helpers shared by the tests: temporary folders and whole-file reads and writes.
#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace testsupport {

QByteArray readFile(const QString &path);
void writeFile(const QString &path, const QByteArray &bytes);

// A fresh temporary folder; path() ends without a separator, dataFolder() with "/".
class TempFolder
{
public:
    TempFolder();
    QString path() const { return m_dir.path(); }
    QString dataFolder() const { return m_dir.path() + QLatin1Char('/'); }
    QString file(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

} // namespace testsupport

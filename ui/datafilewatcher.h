// Notices when other programs sharing the data folder (promptwright serve, run, a text editor)
// replace or change its files. Files are replaced by renaming a new one over them, which ends a watch
// on the old file, so the folder is watched as well and the files' watches are set again each time.
// Bursts of changes are reported once, a moment after they settle.
#pragma once

#include <QObject>
#include <QStringList>

class QFileSystemWatcher;
class QTimer;

class DataFileWatcher final : public QObject
{
    Q_OBJECT

public:
    DataFileWatcher(const QString &folder, QStringList files, QObject *parent = nullptr);

Q_SIGNALS:
    // One of the files, or the folder holding them, changed; the receiver looks at what.
    void changed();

private:
    void watchFiles();

    QFileSystemWatcher *m_watcher;
    QTimer *m_settle;
    QStringList m_files;
};

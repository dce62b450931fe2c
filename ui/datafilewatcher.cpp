/*
 * A signal from either kind of watch restarts one single-shot timer of 150 ms, so changed() is
 * emitted only when no further signal has come for that long.
 */
#include "ui/datafilewatcher.h"

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>

DataFileWatcher::DataFileWatcher(const QString &folder, QStringList files, QObject *parent)
    : QObject(parent), m_watcher(new QFileSystemWatcher(this)), m_settle(new QTimer(this)), m_files(std::move(files))
{
    m_settle->setSingleShot(true);
    m_settle->setInterval(150);
    if (QFileInfo::exists(folder)) {
        m_watcher->addPath(folder);
    }
    watchFiles();
    const auto noticed = [this] { m_settle->start(); };
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, noticed);
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, noticed);
    connect(m_settle, &QTimer::timeout, this, [this] {
        // The watches are renewed before the receiver is told, so that a change made while it
        // reads is noticed too.
        watchFiles();
        Q_EMIT changed();
    });
}

void DataFileWatcher::watchFiles()
{
    const QStringList watched = m_watcher->files();
    for (const QString &file : std::as_const(m_files)) {
        // A replaced file has dropped out of files() and is added again.
        if (!watched.contains(file) && QFileInfo::exists(file)) {
            m_watcher->addPath(file);
        }
    }
}

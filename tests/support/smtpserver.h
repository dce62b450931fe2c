// A real SMTP server on loopback for the length of a test (Debian's python3-aiosmtpd, smtpserver.py
// beside this file): it keeps every message it takes in a folder and takes the login "user" with the
// password "right" only.
#pragma once

#include "tests/support/testsupport.h"

#include <QDir>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace testsupport {

class SmtpServer
{
public:
    explicit SmtpServer(const QString &folder) : m_folder(folder)
    {
        QDir().mkpath(folder);
        m_process.start(QStringLiteral("/usr/bin/python3"),
                        {QString::fromUtf8(PW_SOURCE_DIR) + QStringLiteral("/tests/support/smtpserver.py"), folder,
                         QStringLiteral("120")});
        if (m_process.waitForReadyRead(20000)) {
            m_port = m_process.readLine().trimmed().toInt();
        }
    }
    ~SmtpServer()
    {
        m_process.kill();
        m_process.waitForFinished();
    }
    SmtpServer(const SmtpServer &) = delete;
    SmtpServer &operator=(const SmtpServer &) = delete;

    int port() const { return m_port; }
    QString url() const { return QStringLiteral("smtp://127.0.0.1:%1").arg(m_port); }
    QStringList mails() const { return QDir(m_folder).entryList({QStringLiteral("mail-*.eml")}, QDir::Files); }
    // The n-th message (from 1): its envelope lines, a blank line, then the message as received.
    QByteArray mail(int n) const { return readFile(m_folder + QStringLiteral("/mail-%1.eml").arg(n)); }
    // The n-th message's Subject as Python's email package reads it.
    QString subject(int n) const
    {
        return QString::fromUtf8(readFile(m_folder + QStringLiteral("/mail-%1.eml.subject").arg(n)));
    }

private:
    QString m_folder;
    QProcess m_process;
    int m_port = 0;
};

} // namespace testsupport

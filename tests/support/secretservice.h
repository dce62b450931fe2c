// A Secret Service of the tests' own: a private D-Bus session bus with a gnome-keyring daemon on it,
// whose login keyring is new, unlocked and kept in a temporary home folder, so that the user's own
// bus and keyrings are never touched.
//
// One per test process, started on first use and shared by the process's tests. The Secret Service
// library under QtKeychain (libsecret) keeps its bus connection for the life of the process and ends
// the process when that bus goes away, so the bus cannot be stopped at the end of a test: both daemons
// are killed by the kernel when the test process ends (however it ends), and never outlive it.
#pragma once

#include "tests/support/testsupport.h"

#include <optional>
#include <QByteArray>
#include <QString>

class QProcess;

namespace testsupport {

class PrivateSecretService
{
public:
    // The running service, or nullptr with *whyNot saying why it could not be started (the daemons
    // are not installed, or did not come up within seconds).
    static PrivateSecretService *shared(QString *whyNot);

    // For DBUS_SESSION_BUS_ADDRESS.
    QString busAddress() const { return m_busAddress; }

    // The secret that secret-tool, a client of its own, reads for the entry QtKeychain keeps for
    // (service, account); nullopt when the store has no such entry.
    std::optional<QByteArray> lookup(const QString &service, const QString &account) const;

    // Locks the login keyring, as a desktop may when the session is locked, and unlocks it again with
    // its password (gnome-keyring's own call, no prompt); true when it did.
    bool lockLoginKeyring() const;
    bool unlockLoginKeyring() const;

private:
    PrivateSecretService() = default;
    QString start();

    TempFolder m_home;    // the daemons' home folder, with the bus's socket and the keyrings
    QString m_busAddress; // the private bus
    QProcess *m_bus = nullptr;
    QProcess *m_keyring = nullptr;
};

} // namespace testsupport

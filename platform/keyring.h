// The desktop's secret store (the Secret Service, or KWallet, through QtKeychain): one entry per
// model under the program's own service name. Every call blocks its caller until the store answered
// (the work itself runs on the keyring's own thread), so it may be called from any thread.
#pragma once

#include "platform/secretmemory.h"

#include <QString>

struct KeyringOutcome
{
    bool ok = false;
    bool storeUnavailable = false; // no store, a locked one, or access refused; false for a missing entry
    QString error;                 // the store's own message when !ok
};

// The entry's secret into *secret.
KeyringOutcome readKeyringEntry(const QString &service, const QString &account, SecretBytes *secret);
KeyringOutcome writeKeyringEntry(const QString &service, const QString &account, const SecretBytes &secret);
// A missing entry counts as deleted.
KeyringOutcome deleteKeyringEntry(const QString &service, const QString &account);

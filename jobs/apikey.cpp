/*
 * Turns a model's key field into the key itself and words the failures of the secret store. The
 * kind that keyReference finds in the field decides where the key is read; each way ends in a key
 * or an AppError. Store entries are addressed by KeyringService and the model's name, so reading
 * and deleting must keep using the same pair.
 */
#include "jobs/apikey.h"

#include "base/error.h"
#include "base/translation.h"
#include "config/keyreference.h"
#include "config/modelstore.h"
#include "platform/keyring.h"

#include <cstdlib>

SecretBytes resolveApiKey(const QString &keyField, const QString &modelName)
{
    const KeyReference reference = keyReference(keyField);
    switch (reference.kind) {
    case KeyReference::Kind::InFile:
        return SecretBytes(keyField);
    case KeyReference::Kind::Environment: {
        const QByteArray name = reference.name.toLocal8Bit();
        const char *value = name.isEmpty() ? nullptr : std::getenv(name.constData());
        // An empty name never reaches getenv and ends in this error too, as does a variable set to
        // an empty text.
        if (value == nullptr || *value == '\0') {
            throw AppError(QStringLiteral("The environment variable %1 is not set").arg(reference.name));
        }
        return SecretBytes(QByteArrayView(value));
    }
    // Leaving the switch means the keyring: a Kind added without a case of its own would be looked
    // up there as well.
    case KeyReference::Kind::Keyring:
        break;
    }
    SecretBytes key;
    const KeyringOutcome outcome = readKeyringEntry(QString::fromLatin1(KeyringService), modelName, &key);
    if (outcome.ok) {
        return key;
    }
    const QString reason = keyringFailureReason(outcome);
    if (outcome.storeUnavailable) {
        throw AppError(QStringLiteral("The key of the model \"%1\" is kept in the system keyring, which cannot be "
                                      "read here (%2). Where no unlocked keyring runs, keep the key in an environment "
                                      "variable instead: write env:NAME in the model's key field and set NAME.")
                           .arg(modelName, reason));
    }
    // A locked keyring whose unlocking was refused or could not be asked (no prompt on a server) looks
    // the same through QtKeychain as a missing entry.
    throw AppError(QStringLiteral("The system keyring gave no key for the model \"%1\" (%2): it holds none, or it "
                                  "is locked. Unlock the keyring or save the key again with \"Keep key in the system "
                                  "keyring\"; where no unlocked keyring runs, write env:NAME in the model's key field "
                                  "and set the environment variable NAME.")
                       .arg(modelName, reason));
}

// The fallback literal stands in TrNoop so that the text collector finds it.
QString keyringFailureReason(const KeyringOutcome &outcome)
{
    // QtKeychain says "Unknown error" when no secret store answers on the session bus at all.
    return outcome.error.isEmpty() || outcome.error == QLatin1StringView("Unknown error")
               ? QString::fromUtf8(TrNoop("no secret store answered"))
               : outcome.error;
}

std::optional<QString> removeDeletedModelsKey(const QString &keyField, const QString &modelName,
                                              const ModelStore &saved)
{
    // saved must be the list after the deletion: in the earlier list the model would still be
    // found and its entry would stay.
    if (keyReference(keyField).kind != KeyReference::Kind::Keyring || saved.FindModelIndex(modelName) >= 0) {
        return std::nullopt;
    }
    const KeyringOutcome outcome = deleteKeyringEntry(QString::fromLatin1(KeyringService), modelName);
    // An empty optional stands for both "removed" and "nothing to remove".
    return outcome.ok ? std::nullopt : std::optional(keyringFailureReason(outcome));
}

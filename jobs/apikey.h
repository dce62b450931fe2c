// The key of a run, read where the model's key field says it is kept: the field itself, an
// environment variable ("env:NAME") or the desktop's secret store ("keyring:"). The key is held in
// memory that is kept out of core dumps.
#pragma once

#include "platform/keyring.h"
#include "platform/secretmemory.h"

#include <optional>
#include <QString>

class ModelStore;

// The secret store's service name; each model's entry is under the model's name.
inline constexpr char KeyringService[] = "Promptwright";

// Throws AppError before anything is sent: "The environment variable NAME is not set" for a missing
// or empty variable; for a locked or absent secret store, or a model without an entry, a message that
// names "env:" as the way to keep the key instead.
SecretBytes resolveApiKey(const QString &keyField, const QString &modelName);

// Why the secret store did not do as asked, for a message (in English, translated where shown).
QString keyringFailureReason(const KeyringOutcome &outcome);

// After a model was deleted and the models list saved: the secret store's entry of a key kept there
// goes too, unless the saved list holds a model of that name again (another program saved one
// meanwhile, and the entry is then that one's). Nothing is done for a key kept elsewhere. Returns why
// the entry could not be removed, or nothing.
std::optional<QString> removeDeletedModelsKey(const QString &keyField, const QString &modelName,
                                              const ModelStore &saved);

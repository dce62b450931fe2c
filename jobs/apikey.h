// The key of a run, read where the model's key field says it is kept: the field itself, an
// environment variable ("env:NAME") or the desktop's secret store ("keyring:"). The key is held in
// memory that is kept out of core dumps.
#pragma once

#include "platform/secretmemory.h"

#include <QString>

// The secret store's service name; each model's entry is under the model's name.
inline constexpr char KeyringService[] = "Promptwright";

// Throws AppError before anything is sent: "The environment variable NAME is not set" for a missing
// or empty variable; for a locked or absent secret store, or a model without an entry, a message that
// names "env:" as the way to keep the key instead.
SecretBytes resolveApiKey(const QString &keyField, const QString &modelName);

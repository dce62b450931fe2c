/*
 * Classifies a key field by its prefix, and lists it from that result so that a literal key is
 * never returned.
 */
#include "config/keyreference.h"

KeyReference keyReference(const QString &field)
{
    if (field.startsWith(QLatin1StringView(EnvironmentKeyPrefix))) {
        // sizeof counts the terminating NUL, hence 5 - 1 = 4: "env:ABC" gives "ABC".
        return {KeyReference::Kind::Environment, field.mid(qsizetype(sizeof EnvironmentKeyPrefix) - 1)};
    }
    // Compared whole: "keyring:x" counts as a key in the file.
    if (field == QLatin1StringView(KeyringKeyPrefix)) {
        return {KeyReference::Kind::Keyring, {}};
    }
    return {};
}

QString keyFieldForListing(const QString &field)
{
    switch (keyReference(field).kind) {
    case KeyReference::Kind::Environment:
    case KeyReference::Kind::Keyring:
        return field;
    case KeyReference::Kind::InFile:
        break;
    }
    if (field.isEmpty() || field == QLatin1StringView("API_KEY")) {
        return QStringLiteral("-");
    }
    return QStringLiteral("(in models.json)");
}

// Where a model's key is kept: in models.json itself, in an environment variable ("env:NAME"), or in
// the desktop's secret store ("keyring:"). The key field holds the key or one of these references.
#pragma once

#include <QString>

struct KeyReference
{
    enum class Kind
    {
        InFile,      // the field is the key itself
        Environment, // "env:NAME": the variable NAME, read when the run starts
        Keyring      // "keyring:": the secret store's entry of the model
    };
    Kind kind = Kind::InFile;
    QString name; // the variable's name for Environment
};

inline constexpr char EnvironmentKeyPrefix[] = "env:";
inline constexpr char KeyringKeyPrefix[] = "keyring:";

// The prefixes are matched exactly as written, in lower case; a key that merely contains them is a key.
KeyReference keyReference(const QString &field);

// What a listing shows for the key field: the reference as written, "(in models.json)" for a key kept
// in the file, and "-" for none (empty or the "API_KEY" placeholder). Never the key itself.
QString keyFieldForListing(const QString &field);

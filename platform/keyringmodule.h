// What the keyring module (promptwright-keyring.so) offers the program: the three keyring calls.
// QtKeychain, and with it the session bus, systemd and libgcrypt libraries, live in that module
// alone, so that a program start maps none of them; platform/keyring_linux.cpp loads it at the first
// call that needs the keyring.
#pragma once

#include "platform/keyring.h"

struct KeyringModule
{
    KeyringOutcome (*read)(const QString &service, const QString &account, SecretBytes *secret);
    KeyringOutcome (*write)(const QString &service, const QString &account, const SecretBytes &secret);
    KeyringOutcome (*remove)(const QString &service, const QString &account);
};

// The module's one entry point, looked up by this name.
using KeyringModuleFunction = const KeyringModule *(*)();
inline constexpr char KeyringModuleSymbol[] = "pw_keyringModule";

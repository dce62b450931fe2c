// The keyring calls go to the keyring module, loaded at the first of them: QtKeychain brings the
// session bus, systemd and libgcrypt libraries, which would cost every start of the program a few
// milliseconds while few runs read a key from the keyring. Without the module the keyring counts as
// unavailable, with the reason, as a keyring that does not answer does.
#include "base/error.h"
#include "platform/keyringmodule.h"
#include "platform/moduleplaces.h"
#include "platform/programfile.h"

#include <functional>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QStringList>

namespace {

QStringList keyringModuleCandidates()
{
    return moduleCandidates(QFileInfo(runningProgramFile()).absolutePath(), QStringLiteral(PW_KEYRING_MODULE_NAME),
                            {QStringLiteral(PW_BUILD_DIR), QStringLiteral(PW_KEYRING_FROM_BINDIR),
                             QStringLiteral(PW_KEYRING_INSTALL_DIR)});
}

// Throws AppError naming what went wrong; a later call looks again.
const KeyringModule &keyringModule()
{
    static const KeyringModule &module = []() -> const KeyringModule & {
        QString errors;
        for (const QString &path : keyringModuleCandidates()) {
            if (!QFile::exists(path)) {
                continue;
            }
            QLibrary library(path);
            if (const auto entry = reinterpret_cast<KeyringModuleFunction>(library.resolve(KeyringModuleSymbol))) {
                return *entry(); // the module stays loaded for the rest of the process
            }
            errors += library.errorString() + QLatin1Char(' ');
        }
        if (errors.isEmpty()) {
            throw AppError(
                QStringLiteral("the keyring module %1 was not found").arg(QStringLiteral(PW_KEYRING_MODULE_NAME)));
        }
        throw AppError(QStringLiteral("the keyring module could not be loaded: %1").arg(errors.trimmed()));
    }();
    return module;
}

KeyringOutcome withModule(const std::function<KeyringOutcome(const KeyringModule &)> &call)
{
    const KeyringModule *module = nullptr;
    try {
        module = &keyringModule();
    } catch (const AppError &error) {
        KeyringOutcome outcome;
        outcome.storeUnavailable = true;
        outcome.error = error.message();
        return outcome;
    }
    return call(*module);
}

} // namespace

KeyringOutcome readKeyringEntry(const QString &service, const QString &account, SecretBytes *secret)
{
    return withModule([&](const KeyringModule &module) { return module.read(service, account, secret); });
}

KeyringOutcome writeKeyringEntry(const QString &service, const QString &account, const SecretBytes &secret)
{
    return withModule([&](const KeyringModule &module) { return module.write(service, account, secret); });
}

KeyringOutcome deleteKeyringEntry(const QString &service, const QString &account)
{
    return withModule([&](const KeyringModule &module) { return module.remove(service, account); });
}

/*
 * Mail goes out in two steps: the password is resolved, then everything is handed to sendSmtpMail,
 * whose outcome is returned unchanged. A password that cannot be had ends in an outcome carrying
 * the reason, and nothing is sent.
 */
#include "queue/smtpmail.h"

#include "ai/smtpclient.h"
#include "base/error.h"
#include "config/keyreference.h"
#include "jobs/apikey.h"
#include "platform/keyring.h"

SecretBytes resolveSmtpPassword(const SmtpSettings &smtp)
{
    // Only a keyring reference is handled here, because its entry is looked up by the SMTP user
    // name; other forms go to resolveApiKey.
    if (keyReference(smtp.password).kind != KeyReference::Kind::Keyring) {
        return resolveApiKey(smtp.password, QString());
    }
    SecretBytes password;
    const KeyringOutcome outcome = readKeyringEntry(QString::fromLatin1(SmtpKeyringService), smtp.user, &password);
    if (!outcome.ok) {
        throw AppError(QStringLiteral("The SMTP password is kept in the system keyring, which gave none (%1); where "
                                      "no unlocked keyring runs, write env:NAME as SmtpPassword and set NAME")
                           .arg(keyringFailureReason(outcome)));
    }
    return password;
}

SendOutcome sendMail(const SmtpSettings &smtp, const MailMessage &message, const std::atomic<bool> *stop)
{
    SecretBytes password;
    // Without a user name the password setting is not looked at, so an unusable reference there
    // does not stop the mail.
    if (!smtp.user.isEmpty()) {
        try {
            password = resolveSmtpPassword(smtp);
        } catch (const AppError &error) {
            SendOutcome outcome;
            outcome.error = error.message();
            return outcome;
        }
    }
    return sendSmtpMail(smtp, password, message, stop);
}

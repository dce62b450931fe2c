// Mail through the user's SMTP server with libcurl: "smtp://host:587" with STARTTLS required (unless the
// host is this machine), or "smtps://host:465"; the login and password of settings.ini; the message as
// a text part and, for an answer written as a page, the page as its HTML alternative.
#pragma once

#include "ai/smtpclient.h"
#include "config/settings.h"
#include "platform/secretmemory.h"

#include <atomic>
#include <QString>
#include <QStringList>

// The secret store's service for the SMTP password; the entry is under the SMTP user name.
inline constexpr char SmtpKeyringService[] = "Promptwright SMTP";

// The password as settings.ini's SmtpPassword says where it is kept: the text itself, "env:NAME" or
// "keyring:". Throws AppError saying why it cannot be had.
SecretBytes resolveSmtpPassword(const SmtpSettings &smtp);

// Blocks until the server took the message or refused it; a set *stop ends the transfer early.
SendOutcome sendMail(const SmtpSettings &smtp, const MailMessage &message, const std::atomic<bool> *stop = nullptr);

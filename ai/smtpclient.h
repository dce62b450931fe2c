// Mail through an SMTP server with libcurl: "smtp://host:587" with STARTTLS required (unless the host
// is this machine), or "smtps://host:465"; a login when a user is given; the message as a text part
// and, when it has one, its page as the HTML alternative.
#pragma once

#include "config/settings.h"
#include "platform/secretmemory.h"

#include <atomic>
#include <QString>
#include <QStringList>

struct MailMessage
{
    QStringList to;
    QString subject;
    QString text;
    QString html; // empty: a text part only
};

// How one attempt to send went.
struct SendOutcome
{
    bool ok = false;
    bool mayPass = false; // a failure that may pass when tried again (no connection, a time-out, 4xx)
    QString error;        // why it failed, with the server's own answer where there was one
    QString retryAfter{}; // an HTTP target's Retry-After
};

// Blocks until the server took the message or refused it; a set *stop ends the transfer early. The
// password is used only when smtp.user is set.
SendOutcome sendSmtpMail(const SmtpSettings &smtp, const SecretBytes &password, const MailMessage &message,
                         const std::atomic<bool> *stop = nullptr);

// A header text in RFC 2047 form ("=?UTF-8?B?...?=") when it holds anything but printable ASCII, with
// line breaks as blanks; as it is otherwise.
QByteArray encodedHeaderText(const QString &text);

// The header line "Name: text" as a message may carry it: folded at blanks into lines of at most 78
// characters where it can be, otherwise (and when the text is not printable ASCII) as encoded words, one
// a line; lines end in CR LF and continue after a blank. Line breaks in the text become blanks.
QByteArray foldedMailHeader(const QByteArray &name, const QString &text);

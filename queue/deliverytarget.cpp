/*
 * Turns the text of a delivery address into a DeliveryTarget, or explains why it cannot be used,
 * and makes the shortened form that messages show. parseDeliveryTarget picks the kind by prefix,
 * checks what follows and throws AppError; deliveryTargetProblem runs the same parser and turns
 * the exception into text, so both always agree on what is valid. shownTarget must cope with text
 * the parser refuses, since the parser's own errors and failed deliveries quote it.
 */
#include "queue/deliverytarget.h"

#include "base/error.h"

#include <QUrl>

namespace {

const QString NtfyPrefix = QStringLiteral("ntfy+");
const QString MailPrefix = QStringLiteral("mailto:");

bool isWebAddress(const QString &address)
{
    return address.startsWith(QLatin1StringView("https://"), Qt::CaseInsensitive) ||
           address.startsWith(QLatin1StringView("http://"), Qt::CaseInsensitive);
}

// An address a mail server takes as it is: something@domain, nothing that could end a command or a header.
bool plainMailAddress(const QString &address)
{
    const qsizetype at = address.indexOf(QLatin1Char('@'));
    if (at <= 0 || at == address.size() - 1 || address.indexOf(QLatin1Char('@'), at + 1) >= 0) {
        return false;
    }
    for (const QChar c : address) {
        if (c.unicode() <= 0x20 || c == QLatin1Char('<') || c == QLatin1Char('>') || c == QLatin1Char(',') ||
            c == QLatin1Char('"') || c.unicode() == 0x7f) {
            return false;
        }
    }
    return true;
}

// Strict parsing yields an empty host for a malformed address, which parseDeliveryTarget takes as
// a refusal. host() leaves out user name, password and port, so shownTarget does not show them
// either.
QString hostOf(const QString &url)
{
    return QUrl(url, QUrl::StrictMode).host();
}

} // namespace

DeliveryTarget parseDeliveryTarget(const QString &given)
{
    const QString address = given.trimmed();
    DeliveryTarget target;
    if (address.startsWith(MailPrefix, Qt::CaseInsensitive)) {
        target.kind = DeliveryTarget::Kind::Mail;
        const QString list = address.mid(MailPrefix.size());
        if (list.contains(QLatin1Char('?'))) {
            throw AppError(QStringLiteral("A mailto: target takes addresses only, no \"?\" part"));
        }
        for (const QString &part : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            // Decoding comes after the split and before the check. An encoded comma (%2C)
            // therefore cannot add a recipient, and an encoded line break (%0D%0A) is seen by
            // plainMailAddress and refused.
            const QString recipient = QUrl::fromPercentEncoding(part.trimmed().toUtf8());
            if (!plainMailAddress(recipient)) {
                throw AppError(QStringLiteral("%1 holds an address that is not of the form name@domain")
                                   .arg(shownTarget(address)));
            }
            target.recipients.append(recipient);
        }
        if (target.recipients.isEmpty()) {
            throw AppError(QStringLiteral("A mailto: target needs an address: mailto:name@example.org"));
        }
        return target;
    }
    QString url = address;
    if (address.startsWith(NtfyPrefix, Qt::CaseInsensitive)) {
        target.kind = DeliveryTarget::Kind::Ntfy;
        url = address.mid(NtfyPrefix.size());
    }
    if (!isWebAddress(url) || hostOf(url).isEmpty()) {
        throw AppError(QStringLiteral("\"%1\" is no delivery target: give an https:// or http:// address, "
                                      "ntfy+https://host/topic or mailto:name@example.org")
                           .arg(shownTarget(address)));
    }
    target.url = url;
    return target;
}

QString deliveryTargetProblem(const QString &address)
{
    try {
        parseDeliveryTarget(address);
    } catch (const AppError &error) {
        return error.message();
    }
    return {};
}

QString shownTarget(const QString &given)
{
    const QString address = given.trimmed();
    const QString ellipsis(QChar(0x2026));
    if (address.startsWith(MailPrefix, Qt::CaseInsensitive)) {
        QStringList domains;
        for (const QString &part : address.mid(MailPrefix.size()).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QString recipient = part.section(QLatin1Char('?'), 0, 0).trimmed();
            const qsizetype at = recipient.lastIndexOf(QLatin1Char('@'));
            // The part is not percent-decoded, so "ann%40example.org" has no "@" to cut at and
            // shows as "…" alone.
            domains.append(ellipsis + (at >= 0 ? recipient.mid(at) : QString()));
        }
        return MailPrefix + (domains.isEmpty() ? ellipsis : domains.join(QLatin1Char(',')));
    }
    const qsizetype scheme = address.indexOf(QLatin1StringView("://"));
    if (scheme < 0) {
        return ellipsis; // no form that says where its secret parts begin
    }
    const QString host =
        hostOf(address.startsWith(NtfyPrefix, Qt::CaseInsensitive) ? address.mid(NtfyPrefix.size()) : address);
    return address.left(scheme + 3) + host + QLatin1Char('/') + ellipsis;
}

// The addresses an answer can be delivered to, and what each form sends:
//   https://... or http://...            a POST of one JSON object {"text", "task", "model", "status",
//                                        "output", "start"} ("text" is what Slack, Mattermost,
//                                        Rocket.Chat and Discord's Slack-compatible hooks read)
//   ntfy+https://host/topic (ntfy+http)  the answer as plain text with a Title header, as ntfy takes it
//   mailto:ADDRESS[,ADDRESS]             a mail through settings.ini's SMTP server
// An address is the user's secret (a webhook's path is its key): messages and records show only its
// scheme and host.
#pragma once

#include <QString>
#include <QStringList>

struct DeliveryTarget
{
    enum class Kind
    {
        Json,
        Ntfy,
        Mail,
    };
    Kind kind = Kind::Json;
    QString url;            // the http(s) address to post to (without the "ntfy+" prefix)
    QStringList recipients; // of a mailto: target
};

// Throws AppError for an address of no known form, naming only what may be shown of it.
DeliveryTarget parseDeliveryTarget(const QString &address);
// Why the address cannot be used, or an empty text: for the editor and the command line.
QString deliveryTargetProblem(const QString &address);

// The address as messages and runs.jsonl show it: "https://hooks.slack.com/…", "ntfy+https://ntfy.sh/…",
// "mailto:…@example.org".
QString shownTarget(const QString &address);

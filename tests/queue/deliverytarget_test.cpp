// The forms of a delivery target, what messages may show of one, and the header form of a title.
#include "ai/smtpclient.h"
#include "base/error.h"
#include "jobs/answergates.h"
#include "queue/deliverytarget.h"

#include <gtest/gtest.h>

namespace {

TEST(DeliveryTarget, EachFormIsReadAndAnythingElseIsRefusedByName)
{
    const struct
    {
        const char *address;
        DeliveryTarget::Kind kind;
        const char *url;
        QStringList recipients;
    } good[] = {
        {"https://hooks.slack.com/services/T0/B0/x",
         DeliveryTarget::Kind::Json,
         "https://hooks.slack.com/services/T0/B0/x",
         {}},
        {"  http://127.0.0.1:8080/hook ", DeliveryTarget::Kind::Json, "http://127.0.0.1:8080/hook", {}},
        {"ntfy+https://ntfy.sh/topic", DeliveryTarget::Kind::Ntfy, "https://ntfy.sh/topic", {}},
        {"mailto:a@example.org,b%40example.net",
         DeliveryTarget::Kind::Mail,
         "",
         {QStringLiteral("a@example.org"), QStringLiteral("b@example.net")}},
    };
    for (const auto &c : good) {
        SCOPED_TRACE(c.address);
        const DeliveryTarget target = parseDeliveryTarget(QString::fromUtf8(c.address));
        EXPECT_EQ(target.kind, c.kind);
        EXPECT_EQ(target.url, QString::fromUtf8(c.url));
        EXPECT_EQ(target.recipients, c.recipients);
    }
    // A mail address that could end an SMTP command or a header, a query, no host, another scheme.
    for (const char *bad :
         {"mailto:", "mailto:a@example.org?subject=x", "mailto:a@b@c", "mailto:a@example.org\r\nRCPT TO:<x@y>",
          "mailto:<a@example.org>", "https://", "ftp://example.org/x", "ntfy+ftp://x/y", "example.org/hook"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(deliveryTargetProblem(QString::fromUtf8(bad)).isEmpty());
    }
}

TEST(DeliveryTarget, MessagesShowOnlyTheSchemeAndTheHost)
{
    const struct
    {
        const char *address;
        const char *shown;
    } cases[] = {
        {"https://hooks.slack.com/services/T0/B0/secret", "https://hooks.slack.com/…"},
        {"ntfy+https://ntfy.sh/secret-topic", "ntfy+https://ntfy.sh/…"},
        {"http://user:pass@127.0.0.1:9/x", "http://127.0.0.1/…"},
        {"mailto:ann@example.org,bob@example.net", "mailto:…@example.org,…@example.net"},
        {"secret-without-a-scheme", "…"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(shownTarget(QString::fromUtf8(c.address)), QString::fromUtf8(c.shown)) << c.address;
    }
}

TEST(DeliveryTarget, HeaderTextIsEncodedWordsOnlyWhenItHoldsMoreThanAscii)
{
    EXPECT_EQ(encodedHeaderText(QStringLiteral("Promptwright: News")), "Promptwright: News");
    EXPECT_EQ(encodedHeaderText(QStringLiteral("a\r\nBcc: x")), "a  Bcc: x");
    const QByteArray encoded =
        encodedHeaderText(QStringLiteral("Nachrichten für Müller ") + QString(40, QChar(0x00e4)));
    for (const QByteArray &word : encoded.split(' ')) {
        EXPECT_TRUE(word.startsWith("=?UTF-8?B?") && word.endsWith("?=")) << word.toStdString();
        EXPECT_LE(word.size(), 75);
    }
    QString decoded;
    for (const QByteArray &word : encoded.split(' ')) {
        decoded += QString::fromUtf8(QByteArray::fromBase64(word.mid(10, word.size() - 12)));
    }
    EXPECT_EQ(decoded, QStringLiteral("Nachrichten für Müller ") + QString(40, QChar(0x00e4)));
}

TEST(AnswerGates, SameAnswerIgnoresTrailingBlanksAndLineEndsOnly)
{
    EXPECT_TRUE(sameAnswer(QStringLiteral("a\r\nb  \r\n\r\n"), QStringLiteral("a\nb")));
    EXPECT_FALSE(sameAnswer(QStringLiteral(" a"), QStringLiteral("a")));
    EXPECT_FALSE(sameAnswer(QStringLiteral("a\n\nb"), QStringLiteral("a\nb")));
    AnswerRules rules;
    rules.skipIf = QStringLiteral("(");
    EXPECT_THROW(checkAnswerGates(rules), AppError);
}

} // namespace

// The maker's addresses: the real site by default, and every address moved to a test server by the
// environment.
#include "config/makeraddresses.h"

#include <gtest/gtest.h>

namespace {

TEST(MakerAddresses, Environment_MovesEveryAddressOrIsIgnoredWhenUnusable)
{
    const QByteArray saved = qgetenv("PROMPTWRIGHT_MAKER_URL");
    const struct
    {
        const char *environment;
        const char *site;
        const char *feedback;
    } cases[] = {
        {"", "https://www.bralmen.com", "www.bralmen.com/php/feedback.php"},
        {"http://127.0.0.1:8080/", "http://127.0.0.1:8080", "127.0.0.1:8080/php/feedback.php"},
        {"http://user:pw@[::1]:9/x?y", "http://[::1]:9", "[::1]:9/php/feedback.php"},
        {"file:///etc/passwd", "https://www.bralmen.com", "www.bralmen.com/php/feedback.php"},
    };
    for (const auto &c : cases) {
        qputenv("PROMPTWRIGHT_MAKER_URL", c.environment);
        const QString site = QString::fromUtf8(c.site);
        EXPECT_EQ(MakerSiteUrl(), site) << c.environment;
        EXPECT_EQ(HomePageUrl(), site + QStringLiteral("/")) << c.environment;
        EXPECT_EQ(FeedbackAddress(), QString::fromUtf8(c.feedback)) << c.environment;
        for (const QString &address :
             {HelpUrl(), TranslationPageUrl(), CreditsPageUrl(), UninstallHelpUrl(), UpdateInfoUrl()}) {
            EXPECT_TRUE(address.startsWith(site + QStringLiteral("/"))) << address.toStdString();
        }
    }
    // If the variable was unset before, this leaves it empty, which the first row shows to mean
    // the default site.
    qputenv("PROMPTWRIGHT_MAKER_URL", saved);
}

} // namespace

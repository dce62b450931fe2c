/*
 * Builds the addresses on one base, the default site or the override. The environment is read
 * again on each call. Pages append fixed paths to the bare site, while the feedback receiver uses
 * host and port alone.
 */
#include "config/makeraddresses.h"

#include <QUrl>

namespace {

const QLatin1StringView DefaultSite{"https://www.bralmen.com"};

QUrl site()
{
    const QUrl override(qEnvironmentVariable("PROMPTWRIGHT_MAKER_URL"), QUrl::StrictMode);
    // An unset variable gives an empty, invalid URL and so selects the default.
    const bool usable =
        override.isValid() && !override.host().isEmpty() &&
        (override.scheme() == QLatin1StringView("http") || override.scheme() == QLatin1StringView("https"));
    QUrl chosen = usable ? override : QUrl(DefaultSite);
    // User info would otherwise appear in authority(), and so in the site name.
    chosen.setUserInfo(QString());
    return chosen;
}

} // namespace

QString MakerSiteUrl()
{
    QUrl url = site();
    // Callers append paths from the root, so an override's own "/x?y=1" is dropped.
    url.setPath(QString());
    url.setQuery(QString());
    url.setFragment(QString());
    return url.toString(QUrl::FullyEncoded | QUrl::StripTrailingSlash);
}

QString MakerSiteName()
{
    return site().authority(QUrl::FullyEncoded);
}

QString HomePageUrl()
{
    return MakerSiteUrl() + QLatin1Char('/');
}

QString HelpUrl()
{
    return MakerSiteUrl() + QLatin1Char('/');
}

QString TranslationPageUrl()
{
    return MakerSiteUrl() + QStringLiteral("/translate/");
}

QString CreditsPageUrl()
{
    return MakerSiteUrl() + QStringLiteral("/promptwright/credits/");
}

QString UninstallHelpUrl()
{
    return MakerSiteUrl() + QStringLiteral("/promptwright/uninstall/");
}

QString FeedbackAddress()
{
    return MakerSiteName() + QStringLiteral("/php/feedback.php");
}

QString UpdateInfoUrl()
{
    return MakerSiteUrl() + QStringLiteral("/promptwright/latest.json");
}

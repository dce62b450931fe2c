// The maker's web addresses, all in one place: home page, help pages, translation, acknowledgement
// and uninstall pages, the feedback receiver and the update information. The environment variable
// PROMPTWRIGHT_MAKER_URL (an http or https address such as http://127.0.0.1:8080) replaces the
// maker's site in every one of them, so that tests talk to a server of their own.
#pragma once

#include <QString>

// "https://www.bralmen.com", or the override; without a trailing "/".
QString MakerSiteUrl();
// The site's host (and port) as shown to the user, for example "www.bralmen.com".
QString MakerSiteName();

QString HomePageUrl();        // the maker's home page
QString HelpUrl();            // start of the help pages; the product name in lower case and "/" follow
QString TranslationPageUrl(); // how to contribute a translation
QString CreditsPageUrl();     // acknowledgements
QString UninstallHelpUrl();   // how to uninstall the program
QString FeedbackAddress();    // the feedback receiver without its scheme: host + "/php/feedback.php"
QString UpdateInfoUrl();      // the small JSON document that names the latest release

/*
 * Finds a language's flag image and native name by a linear search of one constant table.
 * flagImageName gives the image name that flagIcon turns into a resource path, and both have the
 * neutral "xx" to fall back on, so an unlisted language still gets an icon path.
 */
#include "windows/flags.h"

#include <QFile>

namespace {

// language and image are read as Latin-1, so they must stay plain ASCII; only nativeName is
// decoded as UTF-8.
struct LanguageFlag
{
    const char *language;
    const char *image;
    const char *nativeName; // UTF-8: the language's name in the language itself
};

// Names match exactly, with case and without spaces: "ChineseSimplified" is found, "Chinese
// Simplified" is not. image is a file name under :/flags/, not a language code, as "sa" for Arabic
// shows.
constexpr LanguageFlag languageFlags[] = {
    {"English", "english", "English"},
    {"German", "de", "Deutsch"},
    {"French", "fr", "Français"},
    {"Turkish", "tr", "Türkçe"},
    {"Albanian", "al", "Shqip"},
    {"Arabic", "sa", "العربية"},
    {"Bulgarian", "bg", "Български"},
    {"ChineseSimplified", "cn", "简体中文"},
    {"ChineseTraditional", "tw", "繁體中文"},
    {"Czech", "cz", "Čeština"},
    {"Dutch", "nl", "Nederlands"},
    {"Finnish", "fi", "Suomi"},
    {"Greek", "gr", "Ελληνικά"},
    {"Hebrew", "il", "עברית"},
    {"Hungarian", "hu", "Magyar"},
    {"Italian", "it", "Italiano"},
    {"Japanese", "jp", "日本語"},
    {"Korean", "kr", "한국어"},
    {"Persian", "ir", "فارسی"},
    {"Polish", "pl", "Polski"},
    {"PortugueseBrazil", "br", "Português (Brasil)"},
    {"PortuguesePortugal", "pt", "Português (Portugal)"},
    {"Romanian", "ro", "Română"},
    {"Russian", "ru", "Русский"},
    {"Slovenian", "si", "Slovenščina"},
    {"Spanish", "es", "Español"},
    {"Swedish", "se", "Svenska"},
    {"Ukrainian", "ua", "Українська"},
    {"Vietnamese", "vi", "Tiếng Việt"},
    {"Slovak", "sk", "Slovenčina"},
    {"Abkhazian", "ab", "Аԥсшәа"},
    {"Norwegian", "no", "Norsk"},
    {"Catalan", "ca", "Català"},
    {"Hindi", "in", "हिन्दी"},
};

} // namespace

QString flagImageName(const QString &languageName)
{
    for (const LanguageFlag &entry : languageFlags) {
        if (languageName == QLatin1StringView(entry.language)) {
            return QLatin1StringView(entry.image);
        }
    }
    return QStringLiteral("xx");
}

QIcon flagIcon(const QString &imageName)
{
    const QString path = QStringLiteral(":/flags/%1.svg").arg(imageName);
    // QIcon does not report a missing file, so the path is tested first; a table row without its
    // SVG shows xx.svg.
    return QIcon(QFile::exists(path) ? path : QStringLiteral(":/flags/xx.svg"));
}

QString nativeLanguageName(const QString &languageName)
{
    for (const LanguageFlag &entry : languageFlags) {
        if (languageName == QLatin1StringView(entry.language)) {
            return QString::fromUtf8(entry.nativeName);
        }
    }
    return languageName;
}

/*
 * Maps a language's listed name to a flag image name, and that name to an icon from the program's
 * resources, with the picture "xx" used whenever either step finds nothing.
 */
#include "windows/flags.h"

#include <QFile>

namespace {

struct LanguageFlag
{
    const char *language;
    const char *image;
};

// The first text must match the listed name exactly, case included. The second is the file name
// without ".svg" and need not be a two-letter code, as "english" shows.
constexpr LanguageFlag languageFlags[] = {
    {"English", "english"},
    {"German", "de"},
    {"French", "fr"},
    {"Turkish", "tr"},
    {"Albanian", "al"},
    {"Arabic", "sa"},
    {"Bulgarian", "bg"},
    {"ChineseSimplified", "cn"},
    {"ChineseTraditional", "tw"},
    {"Czech", "cz"},
    {"Dutch", "nl"},
    {"Finnish", "fi"},
    {"Greek", "gr"},
    {"Hebrew", "il"},
    {"Hungarian", "hu"},
    {"Italian", "it"},
    {"Japanese", "jp"},
    {"Korean", "kr"},
    {"Persian", "ir"},
    {"Polish", "pl"},
    {"PortugueseBrazil", "br"},
    {"PortuguesePortugal", "pt"},
    {"Romanian", "ro"},
    {"Russian", "ru"},
    {"Slovenian", "si"},
    {"Spanish", "es"},
    {"Swedish", "se"},
    {"Ukrainian", "ua"},
    {"Vietnamese", "vi"},
    {"Slovak", "sk"},
    {"Abkhazian", "ab"},
    {"Norwegian", "no"},
    {"Catalan", "ca"},
    {"Hindi", "in"},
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
    // A QIcon made from a missing file would draw nothing, so the path is tested first.
    return QIcon(QFile::exists(path) ? path : QStringLiteral(":/flags/xx.svg"));
}

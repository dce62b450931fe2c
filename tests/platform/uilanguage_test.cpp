// The user's locale as the language identifier that the language table is keyed by.
#include "platform/uilanguage.h"

#include <gtest/gtest.h>

namespace {

TEST(UiLanguage, LocaleNames_MapToWindowsLanguageIdentifiers)
{
    // The codeset after the dot does not matter, but a modifier can: sr_RS@latin gives 9242. An
    // unknown country such as de_XX falls back to 1031 like plain de, and C, POSIX and an empty
    // name give 1033, the same as en_US.
    const struct
    {
        const char *locale;
        quint16 id;
    } cases[] = {
        {"de_DE.UTF-8", 1031},
        {"de_AT", 3079},
        {"en_US.UTF-8", 1033},
        {"en_GB", 2057},
        {"fr_FR@euro", 1036},
        {"fr_CA.utf8", 3084},
        {"es_ES.UTF-8", 3082},
        {"es_MX", 2058},
        {"tr_TR.UTF-8", 1055},
        {"pt_BR", 1046},
        {"zh_TW.UTF-8", 1028},
        {"sr_RS@latin", 9242},
        {"de", 1031},
        {"de_XX", 1031},
        {"C", 1033},
        {"POSIX", 1033},
        {"", 1033},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(langIdForLocale(QString::fromUtf8(c.locale)), c.id) << c.locale;
    }
}

TEST(UiLanguage, UserLanguage_FollowsLcAllThenLcMessagesThenLang)
{
    const char *variables[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    QByteArray saved[3];
    for (int i = 0; i < 3; ++i) {
        saved[i] = qgetenv(variables[i]);
    }
    qunsetenv("LC_ALL");
    qputenv("LC_MESSAGES", "tr_TR.UTF-8");
    qputenv("LANG", "de_DE.UTF-8");
    EXPECT_EQ(userUiLanguage(), 1055);
    // LC_MESSAGES still says Turkish here, so 1036 shows that LC_ALL wins.
    qputenv("LC_ALL", "fr_FR.UTF-8");
    EXPECT_EQ(userUiLanguage(), 1036);
    qunsetenv("LC_ALL");
    qunsetenv("LC_MESSAGES");
    EXPECT_EQ(userUiLanguage(), 1031);
    for (int i = 0; i < 3; ++i) {
        // A null array means the variable was unset, so it is removed again; writing it back would
        // leave it set but empty.
        if (saved[i].isNull()) {
            qunsetenv(variables[i]);
        } else {
            qputenv(variables[i], saved[i]);
        }
    }
}

} // namespace

// The POSIX locale variables mapped to Windows language identifiers through a table of the
// languages and countries that Windows itself knows by number.
#include "platform/uilanguage.h"

#include <QByteArray>

namespace {

// One row of a table that is searched both ways, by name for langIdForLocale() and by number for
// localeForLangId(). Several names may share a number, so the order of the rows decides which name
// a number gives back.
struct LocaleId
{
    const char *locale; // language, or language_COUNTRY
    quint16 id;
};

// A bare language code stands for its main country and comes first among its variants.
constexpr LocaleId localeIds[] = {
    {"af", 1078},     {"af_ZA", 1078},  {"am", 1118},     {"am_ET", 1118},  {"ar", 1025},     {"ar_SA", 1025},
    {"ar_IQ", 2049},  {"ar_EG", 3073},  {"ar_LY", 4097},  {"ar_DZ", 5121},  {"ar_MA", 6145},  {"ar_TN", 7169},
    {"ar_OM", 8193},  {"ar_YE", 9217},  {"ar_SY", 10241}, {"ar_JO", 11265}, {"ar_LB", 12289}, {"ar_KW", 13313},
    {"ar_AE", 14337}, {"ar_BH", 15361}, {"ar_QA", 16385}, {"az", 1068},     {"az_AZ", 1068},  {"be", 1059},
    {"be_BY", 1059},  {"bg", 1026},     {"bg_BG", 1026},  {"bn", 1093},     {"bn_IN", 1093},  {"bn_BD", 2117},
    {"bs", 5146},     {"bs_BA", 5146},  {"ca", 1027},     {"ca_ES", 1027},  {"cs", 1029},     {"cs_CZ", 1029},
    {"cy", 1106},     {"cy_GB", 1106},  {"da", 1030},     {"da_DK", 1030},  {"de", 1031},     {"de_DE", 1031},
    {"de_CH", 2055},  {"de_AT", 3079},  {"de_LU", 4103},  {"de_LI", 5127},  {"el", 1032},     {"el_GR", 1032},
    {"en", 1033},     {"en_US", 1033},  {"en_GB", 2057},  {"en_AU", 3081},  {"en_CA", 4105},  {"en_NZ", 5129},
    {"en_IE", 6153},  {"en_ZA", 7177},  {"en_JM", 8201},  {"en_BZ", 10249}, {"en_TT", 11273}, {"en_ZW", 12297},
    {"en_PH", 13321}, {"en_IN", 16393}, {"en_MY", 17417}, {"en_SG", 18441}, {"es", 3082},     {"es_ES", 3082},
    {"es_MX", 2058},  {"es_GT", 4106},  {"es_CR", 5130},  {"es_PA", 6154},  {"es_DO", 7178},  {"es_VE", 8202},
    {"es_CO", 9226},  {"es_PE", 10250}, {"es_AR", 11274}, {"es_EC", 12298}, {"es_CL", 13322}, {"es_UY", 14346},
    {"es_PY", 15370}, {"es_BO", 16394}, {"es_SV", 17418}, {"es_HN", 18442}, {"es_NI", 19466}, {"es_PR", 20490},
    {"es_US", 21514}, {"et", 1061},     {"et_EE", 1061},  {"eu", 1069},     {"eu_ES", 1069},  {"fa", 1065},
    {"fa_IR", 1065},  {"fi", 1035},     {"fi_FI", 1035},  {"fil", 1124},    {"fil_PH", 1124}, {"fr", 1036},
    {"fr_FR", 1036},  {"fr_BE", 2060},  {"fr_CA", 3084},  {"fr_CH", 4108},  {"fr_LU", 5132},  {"fr_MC", 6156},
    {"ga", 2108},     {"ga_IE", 2108},  {"gl", 1110},     {"gl_ES", 1110},  {"gu", 1095},     {"gu_IN", 1095},
    {"he", 1037},     {"he_IL", 1037},  {"hi", 1081},     {"hi_IN", 1081},  {"hr", 1050},     {"hr_HR", 1050},
    {"hu", 1038},     {"hu_HU", 1038},  {"hy", 1067},     {"hy_AM", 1067},  {"id", 1057},     {"id_ID", 1057},
    {"is", 1039},     {"is_IS", 1039},  {"it", 1040},     {"it_IT", 1040},  {"it_CH", 2064},  {"ja", 1041},
    {"ja_JP", 1041},  {"ka", 1079},     {"ka_GE", 1079},  {"kk", 1087},     {"kk_KZ", 1087},  {"km", 1107},
    {"km_KH", 1107},  {"kn", 1099},     {"kn_IN", 1099},  {"ko", 1042},     {"ko_KR", 1042},  {"lo", 1108},
    {"lo_LA", 1108},  {"lt", 1063},     {"lt_LT", 1063},  {"lv", 1062},     {"lv_LV", 1062},  {"mk", 1071},
    {"mk_MK", 1071},  {"ml", 1100},     {"ml_IN", 1100},  {"mn", 1104},     {"mn_MN", 1104},  {"mr", 1102},
    {"mr_IN", 1102},  {"ms", 1086},     {"ms_MY", 1086},  {"ms_BN", 2110},  {"mt", 1082},     {"mt_MT", 1082},
    {"nb", 1044},     {"nb_NO", 1044},  {"no", 1044},     {"no_NO", 1044},  {"nn", 2068},     {"nn_NO", 2068},
    {"ne", 1121},     {"ne_NP", 1121},  {"nl", 1043},     {"nl_NL", 1043},  {"nl_BE", 2067},  {"pa", 1094},
    {"pa_IN", 1094},  {"pl", 1045},     {"pl_PL", 1045},  {"pt", 2070},     {"pt_PT", 2070},  {"pt_BR", 1046},
    {"ro", 1048},     {"ro_RO", 1048},  {"ru", 1049},     {"ru_RU", 1049},  {"si", 1115},     {"si_LK", 1115},
    {"sk", 1051},     {"sk_SK", 1051},  {"sl", 1060},     {"sl_SI", 1060},  {"sq", 1052},     {"sq_AL", 1052},
    {"sr", 10266},    {"sr_RS", 10266}, {"sv", 1053},     {"sv_SE", 1053},  {"sv_FI", 2077},  {"sw", 1089},
    {"sw_KE", 1089},  {"ta", 1097},     {"ta_IN", 1097},  {"te", 1098},     {"te_IN", 1098},  {"th", 1054},
    {"th_TH", 1054},  {"tr", 1055},     {"tr_TR", 1055},  {"uk", 1058},     {"uk_UA", 1058},  {"ur", 1056},
    {"ur_PK", 1056},  {"uz", 1091},     {"uz_UZ", 1091},  {"vi", 1066},     {"vi_VN", 1066},  {"zh", 2052},
    {"zh_CN", 2052},  {"zh_TW", 1028},  {"zh_HK", 3076},  {"zh_SG", 4100},  {"zh_MO", 5124},
};

// The answer whenever no match is found, so callers of langIdForLocale() and userUiLanguage()
// never see the 0 that find() uses for a miss.
constexpr quint16 englishUnitedStates = 1033;
// Chosen by the "latin" modifier, which the table's names do not carry; plain sr gives 10266.
constexpr quint16 serbianLatin = 9242;

// Exact, case-sensitive search from the top. The caller must first bring the name into the table's
// form, with a lower-case language and an upper-case country. 0 can mark a miss because no row has
// that number.
quint16 find(const QByteArray &name)
{
    for (const LocaleId &entry : localeIds) {
        if (name == entry.locale) {
            return entry.id;
        }
    }
    return 0;
}

} // namespace

// Cuts the name down in stages, then tries the most exact key first: Serbian in Latin script,
// language with country, language alone, and at last English. "de_DE.UTF-8" becomes de_DE and
// gives 1031; "de_BE" has no row and falls back to de, also 1031; "C" matches nothing and gives
// 1033.
quint16 langIdForLocale(const QString &locale)
{
    // language[_COUNTRY][.codeset][@modifier]
    QString name = locale.trimmed();
    QString modifier;
    // The modifier must be taken off before the codeset: in "sr_RS.UTF-8@latin", cutting at the
    // dot first would throw the modifier away too.
    if (const qsizetype at = name.indexOf(QLatin1Char('@')); at >= 0) {
        modifier = name.mid(at + 1);
        name.truncate(at);
    }
    if (const qsizetype dot = name.indexOf(QLatin1Char('.')); dot >= 0) {
        name.truncate(dot);
    }
    // Accepts the hyphen form as well, so "pt-BR" is looked up as pt_BR and gives 1046.
    name.replace(QLatin1Char('-'), QLatin1Char('_'));
    const qsizetype underscore = name.indexOf(QLatin1Char('_'));
    const QString language = (underscore < 0 ? name : name.left(underscore)).toLower();
    const QString country = underscore < 0 ? QString() : name.mid(underscore + 1).toUpper();
    // Must come before the table lookup, where sr_RS would match and give 10266. The country plays
    // no part here, and the modifier is compared with its case as written.
    if (language == QLatin1StringView("sr") && modifier == QLatin1StringView("latin")) {
        return serbianLatin;
    }
    if (!country.isEmpty()) {
        if (const quint16 id = find((language + QLatin1Char('_') + country).toLatin1())) {
            return id;
        }
    }
    if (const quint16 id = find(language.toLatin1())) {
        return id;
    }
    return englishUnitedStates;
}

// Prefers a name with a country: for 1031 the row de is only remembered, and the loop goes on
// until it meets de_DE. The bare language is the answer only when no row with a country has the
// number.
QString localeForLangId(quint16 id)
{
    QString bare;
    for (const LocaleId &entry : localeIds) {
        if (entry.id != id) {
            continue;
        }
        QString locale = QString::fromLatin1(entry.locale);
        // The first row with a country wins, so 1044 gives nb_NO and not no_NO; reordering those
        // rows would change the answer.
        if (locale.contains(QLatin1Char('_'))) {
            return locale;
        }
        if (bare.isEmpty()) {
            bare = locale;
        }
    }
    return bare;
}

quint16 userUiLanguage()
{
    // The same precedence as the C library's choice of the message language.
    for (const char *variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = qEnvironmentVariable(variable);
        // A variable set to an empty string counts as unset. The first one with a value is final,
        // even if its language is unknown: LC_ALL=C with LANG=de_DE.UTF-8 gives 1033, not 1031.
        if (!value.isEmpty()) {
            return langIdForLocale(value);
        }
    }
    return englishUnitedStates;
}

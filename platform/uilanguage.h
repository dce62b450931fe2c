// The user's interface language as the language table names it: the Windows language identifier
// (LANGID) that matches the user's locale, for example 1031 for German (Germany).
#pragma once

#include <QString>
#include <QtGlobal>

// The identifier of the locale that LC_ALL, LC_MESSAGES or LANG names (the first one set); English
// (United States), 1033, when none names a known language.
quint16 userUiLanguage();

// The identifier of one locale name such as "de_DE.UTF-8", "pt_BR" or "fr"; a language without a
// known country gets its main country's identifier, anything unknown 1033.
quint16 langIdForLocale(const QString &locale);

// The locale name (language_COUNTRY where the table has one) of a language identifier, such as
// "de_DE" for 1031; empty for an identifier the table does not know.
QString localeForLangId(quint16 id);

// The check of a language file against the program's texts, behind "promptwright --check-language".
#pragma once

#include <QString>
#include <QStringList>

struct LanguageFileProblems
{
    QStringList missing;      // texts of the program the file does not translate
    QStringList extra;        // keys the program does not have
    QStringList placeholders; // keys whose translation does not keep the key's placeholders
    QStringList duplicates;   // keys on more than one line
    QStringList malformed;    // lines beginning with "{" without a closing "}"

    bool any() const
    {
        return !missing.isEmpty() || !extra.isEmpty() || !placeholders.isEmpty() || !duplicates.isEmpty() ||
               !malformed.isEmpty();
    }
};

// The special key that names the translators; not a text of the program, never extra.
inline constexpr const char *TranslatorsKey = "INFO:Translated By";

LanguageFileProblems CheckLanguageLines(const QStringList &lines, const QStringList &programTexts);

// The report as "promptwright --check-language" prints it: one problem a line, each key in braces
// as a language file writes it, so that missing lines can be copied into the file and translated.
QString FormatLanguageProblems(const LanguageFileProblems &problems);

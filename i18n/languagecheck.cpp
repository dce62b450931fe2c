/*
 * Sorts the differences between a language file and the program's texts into lists and turns them
 * into a printable report. CheckLanguageLines goes once through the file's lines, judging a key by
 * its first line alone, and then through the program's texts to find those left untranslated.
 * FormatLanguageProblems needs only that result, with its titles passed through Tr.
 */
#include "i18n/languagecheck.h"

#include "i18n/language.h"

#include <QSet>

LanguageFileProblems CheckLanguageLines(const QStringList &lines, const QStringList &programTexts)
{
    LanguageFileProblems problems;
    QSet<QString> keys;
    QSet<QString> translated; // an empty translation shows the English text: still missing
    const QSet<QString> known(programTexts.cbegin(), programTexts.cend());
    const QString translators = QString::fromUtf8(TranslatorsKey);
    for (const QString &line : lines) {
        if (!line.startsWith(QLatin1Char('{'))) {
            continue;
        }
        const qsizetype close = line.indexOf(QLatin1Char('}'));
        if (close < 0) {
            problems.malformed.append(line);
            continue;
        }
        // The first "}" ends the key: "{Save}Sichern" has it at 5, giving "Save" and "Sichern".
        const QString key = line.mid(1, close - 1);
        const QString translation = line.mid(close + 1);
        if (keys.contains(key)) {
            problems.duplicates.append(key);
            continue;
        }
        // Recorded even with an empty translation, so "{Save}" followed by "{Save}Sichern" reports
        // Save as both duplicate and missing.
        keys.insert(key);
        if (!translation.isEmpty()) {
            translated.insert(key);
        }
        // Skipped only after the key is recorded, so a repeated translators line still counts as a
        // duplicate.
        if (key == translators) {
            continue;
        }
        if (!known.contains(key)) {
            problems.extra.append(key);
        }
        if (!translation.isEmpty() && PlaceholdersOf(translation) != PlaceholdersOf(key)) {
            problems.placeholders.append(key);
        }
    }
    for (const QString &text : programTexts) {
        if (!translated.contains(text)) {
            problems.missing.append(text);
        }
    }
    return problems;
}

QString FormatLanguageProblems(const LanguageFileProblems &problems)
{
    QString report;
    const auto section = [&report](const char *title, const QStringList &keys, bool braces) {
        for (const QString &key : keys) {
            report += Tr(title) + QLatin1Char('\t') + (braces ? QLatin1Char('{') + key + QLatin1Char('}') : key) +
                      QLatin1Char('\n');
        }
    };
    section(TrNoop("missing:"), problems.missing, true);
    section(TrNoop("extra:"), problems.extra, true);
    section(TrNoop("placeholders differ:"), problems.placeholders, true);
    section(TrNoop("duplicate:"), problems.duplicates, true);
    section(TrNoop("no closing brace:"), problems.malformed, false);
    return report;
}

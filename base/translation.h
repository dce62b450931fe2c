// Turning the program's English interface texts into the active language's: every layer calls
// these where a user reads a text. Which language is active, and where its lines come from, is the
// language files' business (i18n/language.h), which hands the lines over here once at start-up.
#pragma once

#include <QString>
#include <QStringList>

// Makes lines ("{English}translation" each) the active language; no lines at all leaves every
// text English. active is false when no language was chosen.
void SetActiveTranslation(const QStringList &lines, bool active);

// The active language's text for an English source text; the source itself when no language is
// active, the key is missing, or its translation is empty.
QString Translate(const QString &source);
// The same lookup over given lines, except that a key with an empty translation gives the empty text.
QString FindTranslation(const QString &source, const QStringList &lines);

// Translate for a text written in the code (UTF-8). The program's list of texts is collected from
// these calls, from TrNoop and TrLines, and from the messages of AppError, so every text written
// this way is a key that the language files are checked against.
inline QString Tr(const char *english)
{
    return Translate(QString::fromUtf8(english));
}
// Marks a text that is translated where it is shown (a stored word, a column caption in a table).
constexpr const char *TrNoop(const char *english)
{
    return english;
}
// A text whose English is another text's but whose meaning differs (the noun beside a button's verb):
// its key is "context|English", and without a translation the English after the bar is shown.
QString TrIn(const char *contextAndEnglish);
// A text of several lines, translated line by line (each line is a key of its own).
QString TrLines(const char *english);
QString TranslateLines(const QString &text);

// A message as it is shown, translated line by line: a line that is a key is translated as such; a
// line made from a key with values ("Cannot open %1: %2") is recognised by its fixed parts, its
// values are translated in turn and put into the key's translation. Anything else stays as it is.
// Messages are kept in English where they are stored or handed to other programs and pass through
// here only where the user reads them.
QString TranslateMessage(const QString &message);

// The placeholders of a text ("%1", "%2", "%s", ...), sorted: a translation must keep the key's.
QStringList PlaceholdersOf(const QString &text);

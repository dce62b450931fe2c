// The interface language: the language files in the folder "Languages" beside the program, the
// choice of one of them at start-up, and Translate, which turns an English interface text into the
// active language's text. The state is set once by LoadLanguage and only read afterwards.
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// Chooses the active language from the folder "Languages" in programFolder: the preferred file
// name when it names one of the language files there, otherwise the entry of LanguageCodes.csv for
// the user's interface language. Throws AppError when the chosen file exists but cannot be read;
// translation then stays active with no lines, so every text stays English.
void LoadLanguage(const QString &preferredFileName, const QString &programFolder);
// The same with the user's language identifier given, as the language table numbers it.
void LoadLanguageFor(const QString &preferredFileName, const QString &programFolder, quint16 userLanguageId);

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

// The lines of a language file, read as UTF-8 (a byte-order mark is skipped) and split at CR, LF
// or CR LF. Throws AppError when the file cannot be read.
QStringList ReadLanguageLines(const QString &path);

const QString &LanguagesFolder();   // programFolder + "/Languages"
const QStringList &LanguageFiles(); // names of the "*lang.txt" files there, in the folder's order
const QString &CurrentLanguage();   // the active file's name before ".lang.txt"; may be empty
const QString &LanguageFilePath();  // the active file; empty when no language is active

// The name of a language file as the language window lists it: the part before ".lang.txt".
QString LanguageNameOf(const QString &fileName);

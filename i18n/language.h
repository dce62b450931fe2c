// The interface language: the language files in the folder "Languages" beside the program and the
// choice of one of them at start-up, whose lines Translate (base/translation.h) then uses. The state
// is set once by LoadLanguage and only read afterwards.
#pragma once

#include "base/translation.h"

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

// The lines of a language file, read as UTF-8 (a byte-order mark is skipped) and split at CR, LF
// or CR LF. Throws AppError when the file cannot be read.
QStringList ReadLanguageLines(const QString &path);

const QString &LanguagesFolder();   // programFolder + "/Languages"
const QStringList &LanguageFiles(); // names of the "*lang.txt" files there, in the folder's order
const QString &CurrentLanguage();   // the active file's name before ".lang.txt"; may be empty
const QString &LanguageFilePath();  // the active file; empty when no language is active

// The name of a language file as the language window lists it: the part before ".lang.txt".
QString LanguageNameOf(const QString &fileName);

// Qt's own texts (the buttons of standard dialogs, the edit fields' context menus) in the language
// the program's texts are shown in, from the translations installed with Qt.
#pragma once

#include <QString>

class QTranslator;

// The locale of the active language file, by the first entry that names it in the language table
// LanguageCodes.csv; empty when no language is active or the table does not name it.
QString activeLanguageLocale();

// Installs Qt's translation for the active language from folder, by default Qt's own translation
// folder, in place of one installed before. False when there is no active language or no translation
// for it; Qt's texts are then English.
bool installQtTranslations(const QString &folder = {});

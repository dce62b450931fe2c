// The program's interface texts, collected from its sources when it is built (i18n/tools): every
// key that a complete language file translates.
#pragma once

#include <QStringList>

const QStringList &ProgramTexts();

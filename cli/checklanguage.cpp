// "promptwright --check-language FILE": a language file against the program's texts, for translators.
#include "base/error.h"
#include "cli/commandline.h"
#include "i18n/language.h"
#include "i18n/languagecheck.h"
#include "i18n/programtexts.h"

#include <QDir>

namespace cli {

// Needs no application object: runCommandLine calls it before making one.
int checkLanguageCommand(const QString &file)
{
    QStringList lines;
    try {
        lines = ReadLanguageLines(file);
    } catch (const AppError &error) {
        // With an empty command name the line starts with plain "promptwright: ".
        reportError(QString(), error.message());
        return ExitUsage;
    }
    const LanguageFileProblems problems = CheckLanguageLines(lines, ProgramTexts());
    // The problems are this command's result, so they go to standard output; only a file that
    // cannot be read is reported on standard error.
    if (problems.any()) {
        printOut(FormatLanguageProblems(problems));
        return ExitFailed;
    }
    printOut(Tr("%1: all %2 texts are translated.").arg(QDir::toNativeSeparators(file)).arg(ProgramTexts().size()) +
             QLatin1Char('\n'));
    return ExitOk;
}

} // namespace cli

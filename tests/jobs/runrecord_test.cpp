// The error line a run records when the service answers with an error: the key masked, kept in
// English in runs.jsonl, and shown in the user's language where the window or the command line reads it.
#include "base/translation.h"
#include "i18n/language.h"
#include "jobs/runrecord.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

namespace {

TEST(ServiceErrorLine, IsStoredInEnglishWithTheKeyMaskedAndShownTranslated)
{
    const QString line =
        serviceErrorLine(QStringLiteral(R"({"error": "bad key sk-abc123"})"), QStringLiteral("sk-abc123"));
    EXPECT_TRUE(line.startsWith(QStringLiteral("The service answered with an error: "))) << line.toStdString();
    EXPECT_FALSE(line.contains(QStringLiteral("sk-abc123"))) << line.toStdString();

    const testsupport::TempFolder empty;
    LoadLanguageFor(QStringLiteral("German.lang.txt"), QStringLiteral(PW_BUILD_DIR), 1033);
    const QString shown = TranslateMessage(QStringLiteral("Failed: ") + line);
    LoadLanguageFor({}, empty.path(), 1033);
    EXPECT_TRUE(shown.contains(QStringLiteral("Der Dienst hat mit einem Fehler geantwortet: "))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(line.mid(line.indexOf(QLatin1Char('{'))))) << shown.toStdString();
}

} // namespace

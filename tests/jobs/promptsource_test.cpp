// Prompt markers, the decoding of files into prompt text, the decoding of a captured page and the
// capture loop's rule of attempts.
#include "base/error.h"
#include "jobs/promptsource.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

namespace {

using testsupport::TempFolder;
using testsupport::writeFile;

// The marker has to fill the whole prompt, from the first character to a closing bracket at the
// very end; a leading blank or a trailing line break already makes it ordinary text. As the last
// bracket closes it, "[URL=a]b]" has the source "a]b".
TEST(PromptMarker, OnlyAWholeCaseExactMarkerNamesASource)
{
    using Kind = PromptMarker::Kind;
    const struct
    {
        QString prompt;
        Kind kind;
        // The source is passed on untrimmed, blanks included. An empty source still counts as a
        // marker: "[FILE=]" gives File with nothing in it, which differs from None.
        QString source;
    } cases[] = {
        {QStringLiteral("[FILE=/tmp/a.txt]"), Kind::File, QStringLiteral("/tmp/a.txt")},
        {QStringLiteral("[URL=http://127.0.0.1/x]"), Kind::Url, QStringLiteral("http://127.0.0.1/x")},
        {QStringLiteral("[BROWSER=http://127.0.0.1/]"), Kind::Browser, QStringLiteral("http://127.0.0.1/")},
        {QStringLiteral("[FILE= /tmp/a.txt ]"), Kind::File, QStringLiteral(" /tmp/a.txt ")},
        {QStringLiteral("[FILE=]"), Kind::File, QString()},
        {QStringLiteral("[URL=a]b]"), Kind::Url, QStringLiteral("a]b")},
        {QStringLiteral("[file=/tmp/a.txt]"), Kind::None, QString()},
        {QStringLiteral("[Url=http://127.0.0.1/]"), Kind::None, QString()},
        {QStringLiteral("[URL=http://127.0.0.1/]\r\n"), Kind::None, QString()},
        {QStringLiteral(" [FILE=/tmp/a.txt]"), Kind::None, QString()},
        {QStringLiteral("Summarise [URL=http://127.0.0.1/]"), Kind::None, QString()},
        {QStringLiteral("[URL=http://127.0.0.1/"), Kind::None, QString()},
        {QString(), Kind::None, QString()},
    };
    for (const auto &c : cases) {
        const PromptMarker marker = parsePromptMarker(c.prompt);
        EXPECT_EQ(marker.kind, c.kind) << c.prompt.toStdString();
        EXPECT_EQ(marker.source, c.source) << c.prompt.toStdString();
    }
}

// A byte-order mark decides the encoding and is dropped from the text. Without one the bytes are
// read as UTF-8, and as Windows-1252 if they are not valid UTF-8. Every kind of break becomes CR
// LF and a missing final one is added, but input with no text stays empty.
TEST(DecodeSourceText, ReadsUtf8OrTheFallbackAndEndsEveryLineWithCrLf)
{
    const struct
    {
        const char *label;
        // Some literals are split in two because a hex escape takes in all hex digits that follow:
        // "\xBF" directly before "a" would be read as one longer number. The UTF-16 rows give
        // their length, 8 bytes with the mark, since they contain zero bytes at which a plain C
        // string would end.
        QByteArray bytes;
        QString text;
    } cases[] = {
        {"UTF-8 without final break", "first line\nsecond \xC3\xA9",
         QString::fromUtf8("first line\r\nsecond \u00e9\r\n")},
        {"UTF-8 with mark, every break",
         "\xEF\xBB\xBF"
         "a\rb\r\nc\n\nd\r\n",
         QStringLiteral("a\r\nb\r\nc\r\n\r\nd\r\n")},
        {"Windows-1252", "Caf\xE9 na\xEFve \x80 5", QString::fromUtf8("Caf\u00e9 na\u00efve \u20ac 5\r\n")},
        {"Windows-1252 ending in a lead byte", "Caf\xE9", QString::fromUtf8("Caf\u00e9\r\n")},
        {"UTF-16LE with mark",
         QByteArray("\xFF\xFE"
                    "h\0\xE9\0\n\0",
                    8),
         QString::fromUtf8("h\u00e9\r\n")},
        {"UTF-16BE with mark", QByteArray("\xFE\xFF\0h\0\xE9\0\r", 8), QString::fromUtf8("h\u00e9\r\n")},
        {"only a mark", "\xEF\xBB\xBF", QString()},
        {"nothing", QByteArray(), QString()},
    };
    for (const auto &c : cases) {
        // The row "Caf\xE9" matters for its last byte: it opens a UTF-8 sequence that never
        // continues. An unfinished sequence at the end must count as invalid, or the letter would
        // be lost instead of read by the fallback.
        EXPECT_EQ(decodeSourceText(c.bytes), c.text) << c.label;
    }
}

// Each file is really written and read back, so this covers the reading as well as
// decodeSourceText.
TEST(ReadPromptFile, GivesTheDecodedTextOfAnExistingFile)
{
    const TempFolder folder;
    const struct
    {
        const char *name;
        QByteArray bytes;
        QString text;
    } files[] = {
        {"two lines.txt", "Line one\nLine two", QStringLiteral("Line one\r\nLine two\r\n")},
        {"ansi.txt",
         "Gr\xFC\xDF"
         "e aus K\xF6ln",
         QString::fromUtf8("Gr\u00fc\u00dfe aus K\u00f6ln\r\n")},
        {"empty.txt", QByteArray(), QString()},
    };
    for (const auto &f : files) {
        const QString path = folder.file(QString::fromUtf8(f.name));
        writeFile(path, f.bytes);
        // An empty file gives an optional that holds an empty text. This is not the same as
        // std::nullopt, which the next test expects when there is no file to read.
        EXPECT_EQ(readPromptFile(path), std::optional<QString>(f.text)) << f.name;
    }
}

// "No such file" is reported by an empty optional and not by an exception. A folder and an empty
// path count as no file too.
TEST(ReadPromptFile, NoFileUnderThePathGivesNothing)
{
    const TempFolder folder;
    writeFile(folder.file(QStringLiteral("a.txt")), "text");
    EXPECT_EQ(readPromptFile(folder.file(QStringLiteral("missing.txt"))), std::nullopt);
    // The path is used literally. With a blank in front it names something else, although a.txt
    // itself exists; parsePromptMarker keeps such blanks, so a marker typed that way finds
    // nothing.
    EXPECT_EQ(readPromptFile(QLatin1Char(' ') + folder.file(QStringLiteral("a.txt"))), std::nullopt);
    EXPECT_EQ(readPromptFile(folder.path()), std::nullopt);
    EXPECT_EQ(readPromptFile(QString()), std::nullopt);
}

// The outer quotes are taken off before the percent escapes are undone, so quotes that were
// escaped survive: "%22quoted%22" keeps them. A plus sign stays a plus sign and is not read as a
// blank.
TEST(DecodeCapturedResult, UndoesPercentEscapesOnlyAndDropsTheQuotes)
{
    const struct
    {
        QString json;
        // No value means that there is no usable page: the script answered null, or an escape is
        // broken, as in "100%", "%zz" or "%4". An empty pair of quotes is a valid but empty page,
        // and a single quote has no partner to be removed with.
        std::optional<QString> page;
    } cases[] = {
        {QStringLiteral("\"%3Chtml%3E%3Cbody%3E1+1=2%3C/body%3E%3C/html%3E\""),
         QStringLiteral("<html><body>1+1=2</body></html>")},
        {QStringLiteral("\"caf%C3%A9%20100%25\""), QString::fromUtf8("caf\u00e9 100%")},
        {QStringLiteral("\"%22quoted%22\""), QStringLiteral("\"quoted\"")},
        {QStringLiteral("\""), QStringLiteral("\"")},
        {QStringLiteral("\"\""), QString()},
        {QStringLiteral("42"), QStringLiteral("42")},
        {QStringLiteral("null"), std::nullopt},
        {QStringLiteral("\"100%\""), std::nullopt},
        {QStringLiteral("\"%zz\""), std::nullopt},
        {QStringLiteral("\"%4\""), std::nullopt},
    };
    for (const auto &c : cases) {
        // Escapes stand for bytes of UTF-8, so "%C3%A9" gives one letter and not two.
        EXPECT_EQ(decodeCapturedResult(c.json), c.page) << c.json.toStdString();
    }
}

// The window's side played by plain closures: the page "arrives" after a given number of requests.
struct FakeWindow
{
    FakeWindow(int answerAfter, const QString &page) : answerAfter(answerAfter), page(page) {}

    // Counts down with each script request, and the page arrives when it reaches zero. Started at
    // 3, the third request delivers it; started below zero, it moves away from zero and the page
    // never comes.
    int answerAfter;
    QString page;
    // Text from an earlier capture. If the loop did not clear it first, it would be taken for the
    // new page.
    QString captured = QStringLiteral("left over");
    // The steps in the order they were called. Reading the captured text is not recorded, so tests
    // do not depend on how often that happens.
    QStringList calls;

    // The closures hold a pointer to this object, so the window must stay in place for as long as
    // the steps are used.
    BrowserCaptureSteps steps()
    {
        return {[this](const QString &address) { calls.append(QStringLiteral("navigate ") + address); },
                [this] {
                    calls.append(QStringLiteral("clear"));
                    captured.clear();
                },
                [this] {
                    calls.append(QStringLiteral("script"));
                    // The decrement comes before the comparison, so a start value of 1 would
                    // answer the very first request.
                    if (--answerAfter == 0) {
                        captured = page;
                    }
                },
                [this] { return captured; }};
    }
};

TEST(GetURLEdge, EmptiesNavigatesAndAsksUntilThePageArrives)
{
    FakeWindow window{3, QStringLiteral("<html></html>")};
    // Thirty attempts are allowed but three are enough, and the exact list of calls below shows
    // that asking stops once the page is there. The short interval keeps the test quick.
    EXPECT_EQ(GetURLEdge(QStringLiteral("http://127.0.0.1/"), window.steps(), 30, std::chrono::milliseconds(1)),
              QStringLiteral("<html></html>"));
    // Clearing comes before navigating. The other way round, a page that arrived quickly could be
    // wiped out again.
    EXPECT_EQ(window.calls,
              (QStringList{QStringLiteral("clear"), QStringLiteral("navigate http://127.0.0.1/"),
                           QStringLiteral("script"), QStringLiteral("script"), QStringLiteral("script")}));
}

TEST(GetURLEdge, GivesAnEmptyTextAfterTheLastAttempt)
{
    // From -1 the counter goes to -2, -3 and so on, so no request is ever answered.
    FakeWindow window{-1, QString()};
    EXPECT_EQ(GetURLEdge(QStringLiteral("http://127.0.0.1/"), window.steps(), 4, std::chrono::milliseconds(1)),
              QString());
    // The limit counts script requests: four attempts make exactly four of them, and the caller
    // gets an empty text, not an exception.
    EXPECT_EQ(window.calls.count(QStringLiteral("script")), 4);
}

} // namespace

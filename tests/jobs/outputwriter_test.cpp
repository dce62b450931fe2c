/*
 * Checks the steps that take an answer to its output file, most of them on strings in memory.
 * outputFileText chooses by the path's extension between the text as it is and an HTML page whose
 * own lines end in a lone CR. crlfFileBytes turns mixed line breaks into CR LF and encodes as
 * UTF-8, and writeOutputFile puts such bytes on disk. The Markdown tests look for fragments, so
 * they pin the escaping and link rules but not the whole HTML. The tests share no state: those
 * that need files make a TempFolder of their own, and the last one expects that no file appears.
 */
#include "base/error.h"
#include "jobs/markdown.h"
#include "jobs/outputwriter.h"
#include "jobs/uniquefilename.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QFileInfo>

using testsupport::readFile;
using testsupport::TempFolder;
using testsupport::writeFile;

TEST(OutputWriter, FileBytesEndEveryLineWithCrLf)
{
    // The rows pin the rule for the end of the text: a missing last break is added, one that is
    // there is not doubled, and an empty text stays empty instead of becoming a lone CR LF.
    const struct
    {
        const char16_t *text;
        QByteArray bytes;
    } cases[] = {
        {u"", ""},
        {u"one", "one\r\n"},
        {u"a\nb\rc\r\nd", "a\r\nb\r\nc\r\nd\r\n"},
        {u"ends with break\n", "ends with break\r\n"},
        {u"\n\n", "\r\n\r\n"},
        {u"a\r\rb\r", "a\r\n\r\nb\r\n"},               // each lone CR is a line break of its own
        {u"\n\r\n\r\r\nz", "\r\n\r\n\r\n\r\nz\r\n"},   // LF, CR LF, CR, CR LF
        {u"\u00e9\u4e2d", "\xc3\xa9\xe4\xb8\xad\r\n"}, // UTF-8, no byte-order mark
    };
    for (const auto &c : cases) {
        // fromUtf16 without a length reads up to the terminating zero, so a row's text cannot hold
        // U+0000.
        EXPECT_EQ(crlfFileBytes(QString::fromUtf16(c.text)), c.bytes) << c.bytes.constData();
    }
}

// A long text is written in pieces: a CR LF or a surrogate pair across the border of two pieces, and
// a CR ending one, come out as from a text written whole.
TEST(OutputWriter, LongTextsComeOutAsShortOnes)
{
    // 524288 UTF-16 units, the border the lengths below aim at. The number is written out here and
    // not taken from the writer, so it has to follow the piece size used there for these cases to
    // hit a border.
    const qsizetype piece = 512 * 1024;
    for (const QString &border :
         {QStringLiteral("\r\n"), QStringLiteral("\r"), QString(QChar(0xd83d)) + QChar(0xde00)}) {
        // With piece - 1 the border's first unit is the last of the first piece (index 524287) and
        // its second unit opens the next one, which splits CR from LF or tears the surrogate pair.
        // With piece the border opens the second piece, and with piece + 1 one more x comes before
        // it.
        for (const qsizetype at : {piece - 1, piece, piece + 1}) {
            const QString text = QString(at, QLatin1Char('x')) + border + QStringLiteral("end");
            QByteArray expected = QByteArray(at, 'x');
            // CR LF and a lone CR both count as one line break, so a CR at the end of a piece may
            // be written only once it is known whether an LF follows. The surrogate pair is no
            // break and must give its four UTF-8 bytes; halves encoded apart would not.
            expected += border.startsWith(QLatin1Char('\r')) ? QByteArray("\r\n") : border.toUtf8();
            expected += "end\r\n";
            EXPECT_EQ(crlfFileBytes(text), expected) << at;

            TempFolder folder;
            // The same text now ends in a lone CR, which must serve as the closing line break and
            // not get a second one after it.
            writeOutputFile(folder.file(QStringLiteral("long.txt")), text + QLatin1Char('\r'));
            // Takes off the line end that was added for the missing break and puts the CR's own in
            // its place; the file must hold the same bytes either way.
            expected.chop(2);
            expected += "\r\n";
            EXPECT_EQ(readFile(folder.file(QStringLiteral("long.txt"))), expected) << at;
        }
    }
}

TEST(OutputWriter, UniqueFileNameNumbersBesideTheTakenName)
{
    TempFolder folder;
    const QString answer = folder.file(QStringLiteral("answer.txt"));
    // A free name comes back unchanged, without a number.
    EXPECT_EQ(UniqueFileName(answer), answer);
    writeFile(answer, "1");
    writeFile(folder.file(QStringLiteral("answer (2).txt")), "2");
    // Numbering starts at 2 and goes on past names already taken: answer.txt and answer (2).txt
    // exist, so the result is answer (3).txt, with the number before the extension.
    EXPECT_EQ(UniqueFileName(answer), folder.file(QStringLiteral("answer (3).txt")));

    // No extension, and a dot in a folder name that is not an extension.
    writeFile(folder.file(QStringLiteral("notes")), "n");
    EXPECT_EQ(UniqueFileName(folder.file(QStringLiteral("notes"))), folder.file(QStringLiteral("notes (2)")));
}

TEST(OutputWriter, HtmlPathsGetAPageMadeFromTheMarkdown)
{
    // The path is only read for its extension and title, so /out need not exist. The capitals in
    // .HTML show that the extension is matched in any letter case.
    const QString page = outputFileText(QStringLiteral("# Title\n\n<script>alert(1)</script> and <b>bold</b>"),
                                        QStringLiteral("/out/Report.HTML"));
    // The policy has to come before the title, style and body, because a policy in a meta element
    // does not govern what stands ahead of it.
    EXPECT_TRUE(page.startsWith(QStringLiteral(
        "<!DOCTYPE html>\r<html>\r<head>\r<meta charset=\"utf-8\">\r<meta http-equiv=\"Content-Security-Policy\" "
        "content=\"default-src 'none'; script-src 'none'; ")));
    // The page's own style follows its title; nothing else comes between the policy and the body.
    EXPECT_TRUE(page.contains(QStringLiteral("\">\r<title>Report</title>\r<style>")));
    EXPECT_TRUE(page.contains(QStringLiteral("</style>\r</head>\r<body>\r")));
    EXPECT_TRUE(page.contains(QStringLiteral("<h1>Title</h1>")));
    // Only the opening bracket is replaced. That is enough to make the tag plain text, and the
    // closing bracket stays as written.
    EXPECT_TRUE(page.contains(QStringLiteral("&lt;script>alert(1)&lt;/script>"))) << page.toStdString();
    EXPECT_FALSE(page.contains(QStringLiteral("<script")));
    EXPECT_TRUE(page.contains(QStringLiteral("<b>bold</b>"))); // other raw HTML passes through
    // No break follows the closing tag; crlfFileBytes adds the last line end when the page becomes
    // bytes.
    EXPECT_TRUE(page.endsWith(QStringLiteral("</body>\r</html>")));

    // An empty answer gives the page with an empty body; a text path keeps the answer as it is.
    EXPECT_TRUE(outputFileText(QString(), QStringLiteral("/o/x.htm")).contains(QStringLiteral("<body>\r</body>")));
    // The same kind of heading that became an h1 above keeps its # here, since .txt asks for no
    // rendering.
    EXPECT_EQ(outputFileText(QStringLiteral("# a"), QStringLiteral("/o/x.txt")), QStringLiteral("# a"));
}

// Models answer in GitHub's Markdown: its tables, strikethrough, bare addresses and task lists become
// HTML, and the tags GitHub's filter defuses are defused as the nine elements are.
TEST(OutputWriter, GitHubMarkdownIsRenderedAndItsTagFilterApplies)
{
    // Each expected value is a fragment that must occur somewhere in the result. Its line breaks
    // are LF, as markdownToHtml gives them, not the CR of the page around it.
    const struct
    {
        const char *label;
        const char *markdown;
        const char *expected;
    } cases[] = {
        {"pipe table", "| Name | Price |\n|---|--:|\n| Tea | 3 |\n",
         "<table>\n<thead>\n<tr>\n<th>Name</th>\n<th align=\"right\">Price</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n"
         "<td>Tea</td>\n<td align=\"right\">3</td>\n</tr>\n</tbody>\n</table>"},
        {"strikethrough", "~~old~~ new", "<p><del>old</del> new</p>"},
        {"bare address", "See https://example.org/a?b=1 now",
         "<p>See <a href=\"https://example.org/a?b=1\">https://example.org/a?b=1</a> now</p>"},
        {"bare www address", "Go to www.example.org.", "<a href=\"http://www.example.org\">www.example.org</a>."},
        {"task list", "- [x] done\n- [ ] open\n",
         "<li><input type=\"checkbox\" checked=\"\" disabled=\"\" /> done</li>\n"
         "<li><input type=\"checkbox\" disabled=\"\" /> open</li>"},
        {"style tag of the answer", "<style>body{display:none}</style>", "&lt;style>body{display:none}&lt;/style>"},
        {"textarea and title", "a <textarea>x</textarea> <title>t</title>",
         "&lt;textarea>x&lt;/textarea> &lt;title>t&lt;/title>"},
        {"script in a table cell", "| a |\n|---|\n| <script>x</script> |\n", "<td>&lt;script>x&lt;/script></td>"},
    };
    for (const auto &c : cases) {
        const QString html = markdownToHtml(QString::fromUtf8(c.markdown));
        EXPECT_TRUE(html.contains(QString::fromUtf8(c.expected))) << c.label << ": " << html.toStdString();
        // Checked on every row, so a row that expects one defused tag also fails if another tag
        // got through in its raw form.
        EXPECT_FALSE(html.contains(QStringLiteral("<script"))) << c.label;
        EXPECT_FALSE(html.contains(QStringLiteral("<style"))) << c.label;
    }
}

TEST(OutputWriter, UnsafeElementsAreDefusedInEveryLetterCaseAndBlock)
{
    // The blank line ends the raw HTML block that IFRAME opens, so the later tags are inline HTML
    // inside a paragraph. The two reach the output by different ways, and both must be filtered.
    const QString html = markdownToHtml(QStringLiteral("<IFRAME src=x></iframe>\n\ntext <Object> <scripts> <htmlx>"));
    EXPECT_FALSE(html.contains(QStringLiteral("<IFRAME")));
    // The tag keeps its letter case and attributes, because the match ignores case but only the
    // bracket is rewritten. The closing tag is treated like the opening one.
    EXPECT_TRUE(html.contains(QStringLiteral("&lt;IFRAME src=x>&lt;/iframe>")));
    EXPECT_TRUE(html.contains(QStringLiteral("&lt;Object>")));
    // Only the elements themselves: longer names are other elements.
    EXPECT_TRUE(html.contains(QStringLiteral("<scripts>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<htmlx>")));
}

TEST(OutputWriter, LinksThatWouldRunScriptLeadNowhereAndOrdinaryHtmlPasses)
{
    const struct
    {
        const char *label;
        const char *markdown;
        const char *expected;
        // Text that must not be left in the body. For the rows that should pass untouched the
        // roles turn round: the data picture must keep its address, and the "#" put in place of a
        // refused link must not appear.
        const char *absent;
    } cases[] = {
        {"Markdown link", "[go](javascript:alert(1))", "<a href=\"#\">go</a>", "javascript"},
        {"Markdown link, scheme in capitals", "[go](JAVASCRIPT:alert(1))", "<a href=\"#\">go</a>", "JAVASCRIPT"},
        {"Markdown picture with a document", "![x](data:text/html;base64,PGI+)", "src=\"#\"", "data:text"},
        {"raw link", "<a href=\"javascript:alert(1)\">go</a>", "<a href=\"#\">go</a>", "javascript"},
        {"raw link, unquoted", "<a href=vbscript:msgbox>go</a>", "<a href=\"#\">go</a>", "vbscript"},
        {"raw frame document", "<iframe srcdoc=\"<b>\"></iframe>", "srcdoc=\"#\"", "srcdoc=\"<b>"},
        {"data picture", "<img src=\"data:image/png;base64,AAAA\">", "src=\"data:image/png;base64,AAAA\"", "src=\"#\""},
        {"ordinary raw HTML",
         "<table><tr><td><span class=\"a\">x</span></td></tr></table>\n\n<details><summary>s</summary>"
         "<a href=\"https://example.org/\">ok</a></details>",
         "<details><summary>s</summary><a href=\"https://example.org/\">ok</a></details>", "\"#\""},
    };
    for (const auto &c : cases) {
        const QString page = outputFileText(QString::fromUtf8(c.markdown), QStringLiteral("/o/p.html"));
        // Cuts off the head, so that the page's own policy and style can neither satisfy nor break
        // a search meant for the answer's HTML.
        const QString body = page.mid(page.indexOf(QStringLiteral("<body>")));
        EXPECT_TRUE(body.contains(QString::fromUtf8(c.expected))) << c.label << ": " << body.toStdString();
        EXPECT_FALSE(body.contains(QString::fromUtf8(c.absent))) << c.label << ": " << body.toStdString();
    }
    // Whatever slips past (handlers, entities), the page's policy forbids every script.
    const QString page =
        outputFileText(QStringLiteral("<img src=x onerror=\"alert(1)\">"), QStringLiteral("/o/p.html"));
    EXPECT_TRUE(page.contains(QStringLiteral("script-src 'none'")));
    EXPECT_TRUE(page.contains(QStringLiteral("<img src=x onerror=\"alert(1)\">")));
}

TEST(OutputWriter, PageTitleCannotCarryMarkup)
{
    // The title is the file name without folder and extension, here <b>&co. Unlike the tags in the
    // body, it has both brackets and the ampersand escaped. If the characters are replaced in
    // turn, the ampersand must go first, or &lt; would end up as &amp;lt;.
    const QString page = outputFileText(QStringLiteral("x"), QStringLiteral("/o/<b>&co.html"));
    EXPECT_TRUE(page.contains(QStringLiteral("<title>&lt;b&gt;&amp;co</title>")));
}

TEST(OutputWriter, WritesIntoNewFoldersAndReplacesWholeFiles)
{
    TempFolder folder;
    // Neither a nor b exists yet, so the first write has to create both levels.
    const QString path = folder.file(QStringLiteral("a/b/r.txt"));
    writeOutputFile(path, QStringLiteral("long first answer\nline"));
    EXPECT_EQ(readFile(path), "long first answer\r\nline\r\n");
    // Shorter than the first answer on purpose: writing over the old bytes without replacing the
    // file would leave the tail of the longer text behind.
    writeOutputFile(path, QStringLiteral("short"));
    EXPECT_EQ(readFile(path), "short\r\n");
    writeOutputFile(path, QString());
    EXPECT_EQ(QFileInfo(path).size(), 0);
}

TEST(OutputWriter, PathWithoutFolderCannotBeWritten)
{
    try {
        writeOutputFile(QStringLiteral("result.txt"), QStringLiteral("x"));
        // FAIL leaves the test at once, so the check after the catch runs only when the error was
        // thrown.
        FAIL() << "no error";
    } catch (const AppError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("Unable to create directory"));
    }
    // A bare name is relative to the working directory, so this looks for a file left there
    // despite the error.
    EXPECT_FALSE(QFile::exists(QStringLiteral("result.txt")));
}

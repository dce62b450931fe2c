/*
 * Splits both texts into sequences, has dtl compute the edit script between them and shapes it for
 * the caller. unifiedDiff compares lines and returns dtl's printed hunks under a two-line header;
 * wordDiff compares tokens and returns typed pieces. Both need compose() to run before the script
 * is read.
 */
#include "config/textdiff.h"

#include <dtl/dtl.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Drops one final line end, so "a\n" and "a" both give one line; an empty text gives none, but
// "\n" gives one empty line.
std::vector<std::string> linesOf(const QString &text)
{
    std::vector<std::string> lines;
    QString normal = text;
    normal.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (normal.isEmpty()) {
        return lines;
    }
    if (normal.endsWith(QLatin1Char('\n'))) {
        normal.chop(1);
    }
    for (const QString &line : normal.split(QLatin1Char('\n'))) {
        lines.push_back(line.toStdString());
    }
    return lines;
}

// Words, runs of blanks and single punctuation marks, so that a changed word is marked alone.
std::vector<QString> tokensOf(const QString &text)
{
    // Every character lands in exactly one token, so the joined tokens give the text back: "don't
    // go" becomes "don", "'", "t", " ", "go".
    std::vector<QString> tokens;
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar first = text.at(i);
        qsizetype end = i + 1;
        if (first.isSpace()) {
            while (end < text.size() && text.at(end).isSpace()) {
                ++end;
            }
        } else if (first.isLetterOrNumber()) {
            while (end < text.size() && text.at(end).isLetterOrNumber()) {
                ++end;
            }
        }
        tokens.push_back(text.mid(i, end - i));
        i = end;
    }
    return tokens;
}

} // namespace

QString unifiedDiff(const QString &before, const QString &after, const QString &beforeName,
                    const QString &afterName)
{
    const std::vector<std::string> a = linesOf(before);
    const std::vector<std::string> b = linesOf(after);
    if (a == b) {
        return {};
    }
    dtl::Diff<std::string, std::vector<std::string>> diff(a, b);
    // Counts both sides together. Huge mode bounds the path points dtl holds, and the script may
    // then not be the shortest.
    if (a.size() + b.size() > 20000) {
        diff.onHuge();
    }
    diff.compose();
    diff.composeUnifiedHunks();
    std::ostringstream out;
    diff.printUnifiedFormat(out);
    // Both names are filled in one pass, so a "%2" inside beforeName stays as it is.
    return QStringLiteral("--- %1\n+++ %2\n").arg(beforeName, afterName) + QString::fromStdString(out.str());
}

QList<DiffPiece> wordDiff(const QString &before, const QString &after)
{
    const std::vector<QString> a = tokensOf(before);
    const std::vector<QString> b = tokensOf(after);
    dtl::Diff<QString, std::vector<QString>> diff(a, b);
    if (a.size() + b.size() > 50000) {
        diff.onHuge();
    }
    diff.compose();
    QList<DiffPiece> pieces;
    for (const auto &[token, info] : diff.getSes().getSequence()) {
        const DiffPiece::Kind kind = info.type == dtl::SES_ADD      ? DiffPiece::Added
                                     : info.type == dtl::SES_DELETE ? DiffPiece::Removed
                                                                    : DiffPiece::Same;
        // Same and Added pieces joined give the after text, Same and Removed pieces the before
        // text.
        if (!pieces.isEmpty() && pieces.last().kind == kind) {
            pieces.last().text += token;
        } else {
            pieces.append({kind, token});
        }
    }
    return pieces;
}

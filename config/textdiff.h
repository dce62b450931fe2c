// Differences between two texts through dtl: a unified diff for the command line and prompts
// ({{source_diff}}), and the words added and removed for the window's comparison.
#pragma once

#include <QList>
#include <QString>

// "--- before\n+++ after\n@@ -1,3 +1,3 @@\n line\n-old\n+new\n..." with three lines of context; empty
// when the texts hold the same lines. CR LF and LF count as the same line end.
QString unifiedDiff(const QString &before, const QString &after, const QString &beforeName,
                    const QString &afterName);

struct DiffPiece
{
    enum Kind
    {
        Same,
        Added,
        Removed
    };
    Kind kind = Same;
    QString text;
};

// The after text in pieces, with what the before text had instead: words and the blanks between
// them, neighbours of one kind joined.
QList<DiffPiece> wordDiff(const QString &before, const QString &after);
